-- Wireshark dissector for zorfr line captures (zorfr-cli listen --capture): the panels' commands and
-- replies on an RS-422 line, captured with link type USER0 (147). Install: copy this file into Wireshark's
-- personal plugins folder (Help > About Wireshark > Folders), or run tshark -X lua_script:zorfr.lua.
-- Replies are paired with the command before them; a reply later than the reply timeout (preference), bytes
-- that cannot begin a reply, and a reply nobody asked for get an expert info.
local zorfr = Proto("zorfr", "zorfr panel line")

local f_panel = ProtoField.string("zorfr.panel", "Panel")
local f_command = ProtoField.string("zorfr.command", "Command")
local f_gate = ProtoField.string("zorfr.gate", "Gate")
local f_value = ProtoField.string("zorfr.value", "Value")
local f_reply = ProtoField.string("zorfr.reply", "Reply")
local f_reply_to = ProtoField.framenum("zorfr.reply_to", "Reply to", base.NONE, frametype.REQUEST)
local f_reply_ms = ProtoField.double("zorfr.reply_ms", "Reply time (ms)")
zorfr.fields = {f_panel, f_command, f_gate, f_value, f_reply, f_reply_to, f_reply_ms}

local e_late = ProtoExpert.new("zorfr.late", "late reply", expert.group.SEQUENCE, expert.severity.WARN)
local e_none = ProtoExpert.new("zorfr.no_reply", "no reply", expert.group.SEQUENCE, expert.severity.WARN)
local e_junk = ProtoExpert.new("zorfr.junk", "junk: bytes that begin no reply", expert.group.MALFORMED,
                               expert.severity.WARN)
local e_unasked = ProtoExpert.new("zorfr.unasked", "reply nobody asked for", expert.group.SEQUENCE,
                                  expert.severity.WARN)
zorfr.experts = {e_late, e_none, e_junk, e_unasked}
zorfr.prefs.timeout_ms = Pref.uint("Reply timeout (ms)", 1000, "the host's reply timeout: later replies are late")

-- What follows '#' and the two panel digits: the gate it reads and the reply's length.
local COMMANDS = {
    I = {"I1-5", 12}, A = {"I6", 5},
    PS = {"P1", 5}, PD = {"P2", 5}, PO = {"P3", 5}, PF = {"P4", 5},
    TS = {"T1", 5}, TD = {"T2", 5}, TO = {"T3", 5}, TP = {"T4", 5},
    DA1 = {"A1", 336}, DA2 = {"A2", 336}, DA3 = {"A3", 336}, DA4 = {"A4", 336}, DS = {"S1", 336},
}

local function command_of(text)
    local panel, body = text:match("^#(%d%d)(%u+%d*)$")
    if not panel then return nil end
    local known = COMMANDS[body]
    if known then return panel, body, known[1], known[2] end
    local verb, again = body:match("^([RS])(%d%d)$")
    if verb then return panel, body, verb == "R" and "start" or "stop", 5 end
    return nil
end

local function value_of(gate, reply)
    if gate == "start" or gate == "stop" then
        return reply:sub(1, 1) == "A" and "acknowledged" or "not acknowledged"
    end
    if #reply == 5 then
        local digits = reply:match("^([-%d]%d%d%d?)")
        return digits and tostring(tonumber(digits)) or "not a number"
    end
    if #reply == 12 then return reply:sub(1, 10) end
    return #reply .. " bytes"
end

-- A piece as it was heard: commands and reply bytes, in order. Where both directions arrive on one port a
-- piece may hold both: only a command begins with '#'.
local function segments(text)
    local parts, at = {}, 1
    while at <= #text do
        local command
        if text:sub(at, at) == "#" then
            for n = 6, 4, -1 do
                if command_of(text:sub(at, at + n - 1)) then
                    command = text:sub(at, at + n - 1)
                    break
                end
            end
        end
        if command then
            parts[#parts + 1] = {command = true, first = at, text = command}
            at = at + #command
        else
            local next_command = text:find("#", at + 1, true) or #text + 1
            parts[#parts + 1] = {command = false, first = at, text = text:sub(at, next_command - 1)}
            at = next_command
        end
    end
    return parts
end

-- The first pass pairs each part with what it answers; later passes show what it found.
local state = {}  -- per frame: its parts with their findings
local line = {}   -- the pass's state: the command owed a reply, the reply bytes so far

local function analyse(pinfo, part)
    if part.command then
        local panel, body, gate, length = command_of(part.text)
        if line.owed and #line.bytes == 0 then
            line.owed.part.none = true
        end
        line.owed = {frame = pinfo.number, time = pinfo.abs_ts, gate = gate, length = length, part = part}
        line.bytes = ""
        part.panel, part.gate = panel, gate
        return
    end
    local owed = line.owed
    if not owed then
        part.unasked = true
        return
    end
    if #line.bytes == 0 and not part.text:match("^[-%dA-Z ]") then
        part.junk = true
    end
    line.bytes = line.bytes .. part.text
    part.reply_to = owed.frame
    part.gate = owed.gate
    part.reply_ms = (pinfo.abs_ts - owed.time) * 1000
    if part.reply_ms > zorfr.prefs.timeout_ms then part.late = true end
    if #line.bytes >= owed.length then
        part.value = value_of(owed.gate, line.bytes:sub(1, owed.length))
        line.owed = nil
    end
end

function zorfr.dissector(buffer, pinfo, tree)
    pinfo.cols.protocol = "ZORFR"
    if not pinfo.visited then
        local parts = segments(buffer():raw())
        for _, part in ipairs(parts) do analyse(pinfo, part) end
        state[pinfo.number] = parts
    end
    local info = {}
    for _, part in ipairs(state[pinfo.number] or {}) do
        local range = buffer(part.first - 1, #part.text)
        local subtree = tree:add(zorfr, range, part.command and "zorfr command" or "zorfr reply")
        if part.command then
            subtree:add(f_command, range, part.text)
            if part.panel then
                subtree:add(f_panel, part.panel)
                subtree:add(f_gate, part.gate)
            end
            if part.none then subtree:add_proto_expert_info(e_none) end
            info[#info + 1] = "command " .. part.text
        else
            subtree:add(f_reply, range, part.text)
            if part.reply_to then
                subtree:add(f_reply_to, part.reply_to)
                subtree:add(f_gate, part.gate)
                subtree:add(f_reply_ms, part.reply_ms)
            end
            if part.value then subtree:add(f_value, part.value) end
            if part.late then subtree:add_proto_expert_info(e_late) end
            if part.junk then subtree:add_proto_expert_info(e_junk) end
            if part.unasked then subtree:add_proto_expert_info(e_unasked) end
            info[#info + 1] = "reply" .. (part.gate and " " .. part.gate or "") ..
                              (part.value and ": " .. part.value or "")
        end
    end
    pinfo.cols.info = table.concat(info, "; ")
end

function zorfr.init()
    state = {}
    line = {}
end

DissectorTable.get("wtap_encap"):add(wtap.USER0, zorfr)
