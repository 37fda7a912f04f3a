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

-- The first pass pairs each piece with what it answers; later passes show what it found.
local state = {}  -- per frame: its findings
local line = {}   -- the pass's state: the command owed a reply, the reply bytes so far

local function analyse(pinfo, text, is_command)
    if is_command then
        local panel, body, gate, length = command_of(text)
        if line.owed and #line.bytes == 0 then
            state[line.owed.frame].none = true
        end
        line.owed = panel and {frame = pinfo.number, time = pinfo.abs_ts, gate = gate, length = length} or nil
        line.bytes = ""
        return {command = text, panel = panel, gate = gate}
    end
    local found = {}
    local owed = line.owed
    if not owed then
        found.unasked = true
        return found
    end
    if #line.bytes == 0 and not text:match("^[-%dA-Z ]") then
        found.junk = true
    end
    line.bytes = line.bytes .. text
    found.reply_to = owed.frame
    found.gate = owed.gate
    found.reply_ms = (pinfo.abs_ts - owed.time) * 1000
    if found.reply_ms > zorfr.prefs.timeout_ms then found.late = true end
    if #line.bytes >= owed.length then
        found.value = value_of(owed.gate, line.bytes:sub(1, owed.length))
        line.owed = nil
    end
    return found
end

function zorfr.dissector(buffer, pinfo, tree)
    pinfo.cols.protocol = "ZORFR"
    local text = buffer():raw()
    local is_command = text:sub(1, 1) == "#"
    if not pinfo.visited then
        state[pinfo.number] = analyse(pinfo, text, is_command)
    end
    local found = state[pinfo.number] or {}
    local subtree = tree:add(zorfr, buffer(), "zorfr line")
    if is_command then
        subtree:add(f_command, buffer(), text)
        if found.panel then
            subtree:add(f_panel, found.panel)
            subtree:add(f_gate, found.gate)
        end
        if found.none then subtree:add_proto_expert_info(e_none) end
        pinfo.cols.info = "command " .. text
        return
    end
    subtree:add(f_reply, buffer(), text)
    if found.reply_to then
        subtree:add(f_reply_to, found.reply_to)
        subtree:add(f_gate, found.gate)
        subtree:add(f_reply_ms, found.reply_ms)
    end
    if found.value then subtree:add(f_value, found.value) end
    if found.late then subtree:add_proto_expert_info(e_late) end
    if found.junk then subtree:add_proto_expert_info(e_junk) end
    if found.unasked then subtree:add_proto_expert_info(e_unasked) end
    pinfo.cols.info = "reply" .. (found.gate and " " .. found.gate or "") ..
                      (found.value and ": " .. found.value or "")
end

function zorfr.init()
    state = {}
    line = {}
end

DissectorTable.get("wtap_encap"):add(wtap.USER0, zorfr)
