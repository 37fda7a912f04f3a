/*
 * Installs, controls, describes and runs the gateway as a Windows service. RunServiceCommand
 * parses the words and hands them to one command function; the console commands talk to the
 * service manager through ScHandle, and recognise a gateway's service by reading its command line
 * back with ReadInstalled. For 'service run' the dispatcher calls ServiceMain on a thread of its
 * own, which finds its command through service_run and serves until stopped. Running joins that
 * thread to the control handler: a mutex guards what is wanted and what was last reported, a stop
 * flag ends the serving, and an event wakes a paused service.
 */
#include "tools/gateway/service_win32.h"

#include <windows.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "tools/common/exit_status.h"
#include "tools/common/system_error.h"
#include "tools/gateway/core/event_lines.h"
#include "tools/gateway/service.h"
#include "tools/gateway/service_messages.h"

namespace zorfr::gateway {
namespace {

// The ids Event Viewer looks up are the ones the code reports.
static_assert(MSG_STARTED == EVENT_STARTED && MSG_STOPPED == EVENT_STOPPED && MSG_PAUSED == EVENT_PAUSED &&
              MSG_CONTINUED == EVENT_CONTINUED && MSG_FAILED == EVENT_FAILED && MSG_LINE == EVENT_LINE &&
              MSG_PANEL == EVENT_PANEL && MSG_WRITE_FAILED == EVENT_WRITE_FAILED &&
              MSG_WARNING == EVENT_WARNING);

using tools::EXIT_DONE;
using tools::EXIT_FAILED;
using tools::EXIT_USAGE;
using tools::SystemErrorText;

// Ends in a backslash because the service's name is appended to it; Install creates that key and
// Uninstall deletes it, so both must build the path the same way.
constexpr char EVENT_SOURCES[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// A service that takes longer than this to start, stop, pause or go on is reported as stuck.
constexpr DWORD LONGEST_WAIT_MS = 60000;
constexpr DWORD POLL_MS = 100;
// What the manager is told to allow for a start or a stop: the driver ends a request within a read slice.
constexpr DWORD PENDING_HINT_MS = 10000;

// The service manager's names are case-blind.
bool SameName(const std::string& a, const std::string& b) {
    // Zero means equal, so installing 'Hall' where 'hall' is installed counts as the same name.
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Call this straight after the call that failed: another system call in between may replace the
// thread's last error.
std::string LastErrorText() {
    return SystemErrorText(GetLastError());
}

// A handle of the service manager's, closed with its scope.
class ScHandle {
  public:
    // Takes ownership, and a null handle is allowed, so the result of an open call can be wrapped
    // first and tested afterwards.
    explicit ScHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
    ~ScHandle() {
        if (handle_ != nullptr) {
            CloseServiceHandle(handle_);
        }
    }
    // The source is left null so that the handle is closed once. Moving is what lets a handle be
    // returned inside a Result.
    ScHandle(ScHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    // Lends the handle without giving it up: it is good only while this object lives.
    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    SC_HANDLE handle_;
};

// Install writes this path into the service's command line and names it as the event message file,
// so both refer to the copy of the program that ran the install.
std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Install needs this because a service does not start in the console's current folder, so a
// relative config name would mean another file there.
std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // A result of MAX_PATH or more is the size that would be needed, not a length written, so the
    // buffer holds no usable path and the name is returned as given.
    return n == 0 || n >= MAX_PATH ? path : std::string(full);
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A folder has attributes too, so it is ruled out by its own flag.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<ScHandle> OpenManager(DWORD access) {
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, access));
    if (!manager) {
        // Kept before the message is built, since building it may change the last error, and the
        // code is needed twice: for the text and for the hint about rights.
        const DWORD error = GetLastError();
        return Failure{"cannot reach the service manager (" + SystemErrorText(error) + ")" +
                       (error == ERROR_ACCESS_DENIED ? ": run it as an administrator" : "")};
    }
    return manager;
}

std::string StateName(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED:
            return "stopped";
        case SERVICE_START_PENDING:
            return "starting";
        case SERVICE_STOP_PENDING:
            return "stopping";
        case SERVICE_RUNNING:
            return "running";
        case SERVICE_CONTINUE_PENDING:
            return "continuing";
        case SERVICE_PAUSE_PENDING:
            return "pausing";
        case SERVICE_PAUSED:
            return "paused";
        default:
            return "in state " + std::to_string(state);
    }
}

// Empty when the query fails, for instance when the handle was opened without
// SERVICE_QUERY_STATUS; callers show that as an unknown state.
std::optional<SERVICE_STATUS_PROCESS> StatusOf(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed)) {
        return std::nullopt;
    }
    return status;
}

// A QueryServiceConfig2 answer, in a buffer of the size it asks for.
std::vector<BYTE> Config2(SC_HANDLE service, DWORD level) {
    DWORD needed = 0;
    // Expected to fail: with no buffer it only fills in the size. A size of zero means the level
    // itself was refused, and the answer is then empty.
    QueryServiceConfig2A(service, level, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !QueryServiceConfig2A(service, level, buffer.data(), needed, &needed)) {
        return {};
    }
    // The structure at the start of the buffer points to data further inside it, so the caller
    // must keep the whole vector while reading it.
    return buffer;
}

// What one installed gateway service is: read back from the service manager, and its config read as the
// service reads it.
struct Installed {
    std::string name;
    ServiceRun run;
    DWORD start_type = 0;
    // ReadInstalled fills this in each time, even when the config has an error, which is then held
    // inside; Describe relies on that and reads it without a test.
    std::optional<ParsedGatewayLine> config;
    std::string log;
};

// Install, the listing of services and the running service all get their settings here, so what is
// checked at install is parsed in the same way when the service starts.
ParsedGatewayLine ReadConfig(const std::string& config, const GatewayEnvironment& env) {
    std::vector<std::string_view> args;
    if (!config.empty()) {
        args = {"--config", config};
    }
    // Of the environment only the site file is handed on; the other three fields are blank.
    return ParseGatewayLine(args, {"", env.site_file, "", ""});
}

// Without a log_file in the settings the default name is used. Otherwise the name is taken beside
// the config, or beside the program when there is no config, and not from the current folder,
// which differs between a console and a service.
std::string LogOf(const std::string& name, const std::string& config, const GatewaySettings& settings) {
    const std::string program_folder = FolderOf(ProgramPath());
    return settings.log_file.empty()
               ? DefaultServiceLog(name, config, program_folder)
               : PathBeside(config.empty() ? program_folder : FolderOf(config), settings.log_file);
}

// Doubles as the test for a gateway's service: the result is empty when the configuration cannot
// be read or when ReadServiceCommandLine does not accept the command line. The handle needs
// SERVICE_QUERY_CONFIG.
std::optional<Installed> ReadInstalled(SC_HANDLE service, const std::string& name,
                                       const GatewayEnvironment& env) {
    DWORD needed = 0;
    QueryServiceConfigA(service, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    // The strings of this structure lie in the same buffer, so what outlasts this function must be
    // copied out of it.
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (needed == 0 || !QueryServiceConfigA(service, config, needed, &needed)) {
        return std::nullopt;
    }
    const std::optional<ServiceRun> run =
        ReadServiceCommandLine(config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : "");
    if (!run) {
        return std::nullopt;
    }
    Installed installed{name, *run, config->dwStartType, ReadConfig(run->config, env), ""};
    // Filled in last because the log's place depends on the settings just parsed into config.
    installed.log = LogOf(name, run->config, installed.config->options.gateway);
    return installed;
}

// Every service of the gateway's, whichever copy of the program runs it.
std::vector<Installed> GatewayServices(SC_HANDLE manager, const GatewayEnvironment& env) {
    std::vector<Installed> found;
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0,
                          &needed, &count, &resume, nullptr);
    // The first call gave the size; the extra 4096 bytes leave room for services added between the
    // two calls. If the list still cannot be read, the result is empty, the same as when no
    // gateway is installed.
    std::vector<BYTE> buffer(needed + 4096);
    // The first call may have moved the resume position, and the second must list from the
    // beginning.
    resume = 0;
    if (!EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
                               static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr)) {
        return found;
    }
    const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(buffer.data());
    for (DWORD k = 0; k < count; ++k) {
        // A service that this user may not open is passed over, so one protected service does not
        // spoil the whole list.
        ScHandle service(OpenServiceA(manager, services[k].lpServiceName, SERVICE_QUERY_CONFIG));
        if (!service) {
            continue;
        }
        if (std::optional<Installed> installed =
                ReadInstalled(service.get(), services[k].lpServiceName, env)) {
            found.push_back(std::move(*installed));
        }
    }
    return found;
}

// The service `name`, if it is a gateway's: no other service is started, stopped or removed by this.
Result<ScHandle> OpenGatewayService(SC_HANDLE manager, const std::string& name, DWORD access,
                                    const GatewayEnvironment& env) {
    // SERVICE_QUERY_CONFIG is added to what the caller asks for because the check by ReadInstalled
    // below needs it.
    ScHandle service(OpenServiceA(manager, name.c_str(), access | SERVICE_QUERY_CONFIG));
    if (!service) {
        const DWORD error = GetLastError();
        return Failure{error == ERROR_SERVICE_DOES_NOT_EXIST
                           ? "no service named " + name +
                                 " is installed ('zorfr-gateway service status' lists them)"
                           : "cannot open the service " + name + " (" + SystemErrorText(error) + ")" +
                                 (error == ERROR_ACCESS_DENIED ? ": run it as an administrator" : "")};
    }
    // The handle is given out only after this check. A refusal closes it on return, before any
    // control has been sent.
    if (!ReadInstalled(service.get(), name, env)) {
        return Failure{"the service " + name + " is not a zorfr-gateway service: leaving it alone"};
    }
    return service;
}

// Waits while the service is in `passing`; its state then.
std::optional<SERVICE_STATUS_PROCESS> WaitPast(SC_HANDLE service, DWORD passing) {
    std::optional<SERVICE_STATUS_PROCESS> status = StatusOf(service);
    // Time is counted in sleeps alone: 60000 ms in steps of 100 ms makes at most 600 polls. A
    // service already past the state is returned without sleeping, a failed query ends the wait
    // with an empty result, and at the limit the result still shows the passing state, so callers
    // must compare it.
    for (DWORD waited = 0; status && status->dwCurrentState == passing && waited < LONGEST_WAIT_MS;
         waited += POLL_MS) {
        Sleep(POLL_MS);
        status = StatusOf(service);
    }
    return status;
}

// The last error the service's log tells, to say why it stopped: its end is enough.
std::string LastLoggedError(const std::string& log) {
    constexpr std::streamoff TAIL = 65536;
    std::ifstream in(log, std::ios::binary | std::ios::ate);
    // Opened at its end, so the position is the size. A log of 100000 bytes is read from 100000 -
    // 65536 = 34464; a shorter one from its start. A log that cannot be opened yields no lines and
    // so an empty answer.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    in.seekg(size > TAIL ? size - TAIL : 0);
    std::string last;
    for (std::string text; std::getline(in, text);) {
        // A cheap search before parsing: it needs the log's JSON written without a space after the
        // colon. Each hit replaces the one before, so the last error remains.
        if (text.find("\"kind\":\"error\"") != std::string::npos) {
            last = text;
        }
    }
    // Parsed without exceptions: an empty string, or a line whose beginning was cut off by the
    // seek, gives a discarded value, which is not an object, and the result is empty.
    const nlohmann::json parsed = nlohmann::json::parse(last, nullptr, false);
    return parsed.is_object() && parsed.contains("text") && parsed["text"].is_string()
               ? parsed["text"].get<std::string>()
               : "";
}

std::string StoppedText(const SERVICE_STATUS_PROCESS& status, const Installed& installed) {
    const std::string why = LastLoggedError(installed.log);
    // ReportLocked puts the gateway's own exit code in the specific field and marks it with
    // ERROR_SERVICE_SPECIFIC_ERROR. Without that mark the number is a system error, as after a
    // crash, and is shown as its text.
    const std::string code = status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR
                                 ? std::to_string(status.dwServiceSpecificExitCode)
                                 : SystemErrorText(status.dwWin32ExitCode);
    return "the service " + installed.name + " stopped (exit " + code + ")" +
           (why.empty() ? "" : ": " + why) + "; its log: " + installed.log;
}

std::string ServedText(const GatewayOptions& options) {
    const GatewaySettings& g = options.gateway;
    std::string panels;
    for (const int p : g.panels) {
        // Panel numbers are padded to two digits and separated by spaces: 3 and 12 become '03 12'.
        panels += (panels.empty() ? "" : " ") + std::string(p < 10 ? "0" : "") + std::to_string(p);
    }
    return "panels " + panels + " of " + options.line.port.value.value_or("(no port)") + " on " +
           EndpointText(g.listen_address, g.listen_port);
}

// The system's event log under the service's name, and the log file: every event to the file, the start,
// the stop and every failure to the event log as well.
class SystemEvents {
  public:
    // A null source is kept and not treated as an error: Report then does nothing, and the log
    // file still gets its lines.
    explicit SystemEvents(const std::string& name) : source_(RegisterEventSourceA(nullptr, name.c_str())) {}
    ~SystemEvents() {
        if (source_ != nullptr) {
            DeregisterEventSource(source_);
        }
    }
    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

    void Report(const SystemEvent& event, const std::string& text) {
        if (source_ == nullptr) {
            return;
        }
        // Indexed by the value of event.type, so the order here must be the order of
        // SystemEventType.
        static constexpr WORD TYPES[] = {EVENTLOG_INFORMATION_TYPE, EVENTLOG_WARNING_TYPE,
                                         EVENTLOG_ERROR_TYPE};
        const std::wstring wide = Wide(text);
        // The event log stores the id and this one string; a viewer puts the string into the
        // message that the id selects. The wide text must stay alive until the call returns.
        const wchar_t* strings[] = {wide.c_str()};
        ReportEventW(source_, TYPES[static_cast<int>(event.type)], 0, event.id, nullptr, 1, 0, strings,
                     nullptr);
    }

  private:
    // The first conversion only counts the characters and the second writes them. Sizes are given
    // without the closing zero, which wstring adds itself; an empty text counts as 0 and stays
    // empty.
    static std::wstring Wide(const std::string& utf8) {
        const int size = static_cast<int>(utf8.size());
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
        return wide;
    }

    HANDLE source_;
};

class ServiceLog : public EventLog {
  public:
    // Keeps references only, so the file and the event source must both outlive the log.
    ServiceLog(EventLog& file, SystemEvents& system) : file_(file), system_(system) {}
    void Log(const Event& event) override {
        // The file comes first and takes each event; SystemEventFor decides which of them are
        // mirrored, and with what id and type.
        file_.Log(event);
        if (const std::optional<SystemEvent> mirrored = SystemEventFor(event)) {
            system_.Report(*mirrored, event.text);
        }
    }

  private:
    EventLog& file_;
    SystemEvents& system_;
};

// ---- The service itself, as the service manager runs it.

// What the control handler and the service's thread share.
class Running {
  public:
    // What was last asked for, as opposed to status_, which is what the manager was last told. The
    // two differ while a request is being carried out.
    enum class Want { RUN, PAUSE, STOP };

    // The handler is given this object's address, which is why Running can be neither copied nor
    // assigned.
    explicit Running(const std::string& name)
        : wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          handle_(RegisterServiceCtrlHandlerExA(name.c_str(), Control, this)) {
        status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    }
    ~Running() { CloseHandle(wake_); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool registered() const { return handle_ != nullptr; }
    // The serving and the driver source are handed this reference once and keep watching it, so
    // the flag must be the same object through every pause.
    const std::atomic<bool>& stop() const { return stop_; }

    void Report(DWORD state, DWORD specific_exit = 0) {
        std::lock_guard lock(mutex_);
        ReportLocked(state, specific_exit);
    }

    Want want() {
        std::lock_guard lock(mutex_);
        return want_;
    }

    // Called once the line is served; a stop asked for while starting still holds.
    void Serving() {
        std::lock_guard lock(mutex_);
        // A stop can arrive while a continued service is still opening its line. Reporting RUNNING
        // then would hide the STOP_PENDING that the manager has already been told.
        if (want_ == Want::RUN) {
            ReportLocked(SERVICE_RUNNING, 0);
        }
    }

    // After a pause: waits for a continue (true) or a stop (false).
    bool AwaitContinue() {
        {
            std::lock_guard lock(mutex_);
            // A continue or a stop may have come before the serving ended. PAUSED is then not
            // reported, and the loop below sees the new wish at once because its signal is still
            // set.
            if (want_ == Want::PAUSE) {
                ReportLocked(SERVICE_PAUSED, 0);
            }
        }
        for (;;) {
            // One signal may be left over from the pause itself, since Ask sets the event for that
            // too. The first wait then returns at once, finds PAUSE still wanted and waits again,
            // so the wish and not the wake decides.
            WaitForSingleObject(wake_, INFINITE);
            std::lock_guard lock(mutex_);
            if (want_ != Want::PAUSE) {
                // For a continue this clears the flag, without which the next serving would end as
                // soon as it began; for a stop it stays set.
                stop_ = want_ == Want::STOP;
                return want_ == Want::RUN;
            }
        }
    }

  private:
    // Called on the dispatcher's thread while the service's thread is serving, so it takes the
    // mutex for the whole request. Ask and ReportLocked expect it held and must not lock it again:
    // the mutex is not recursive.
    static DWORD WINAPI Control(DWORD control, DWORD, void*, void* context) {
        auto* self = static_cast<Running*>(context);
        std::lock_guard lock(self->mutex_);
        switch (control) {
            case SERVICE_CONTROL_STOP:
            case SERVICE_CONTROL_SHUTDOWN:
                self->Ask(Want::STOP, SERVICE_STOP_PENDING);
                return NO_ERROR;
            case SERVICE_CONTROL_PAUSE:
                // A pause in any other state is answered without effect, so it cannot replace a
                // stop that is pending or disturb a start.
                if (self->status_.dwCurrentState == SERVICE_RUNNING) {
                    self->Ask(Want::PAUSE, SERVICE_PAUSE_PENDING);
                }
                return NO_ERROR;
            case SERVICE_CONTROL_CONTINUE:
                // Tests the wish and not the state, so a continue is taken even while the pause is
                // still under way.
                if (self->want_ == Want::PAUSE) {
                    self->Ask(Want::RUN, SERVICE_CONTINUE_PENDING);
                }
                return NO_ERROR;
            case SERVICE_CONTROL_INTERROGATE:
                // Repeats the last report unchanged, except that a pending state gets a new check
                // point.
                self->ReportLocked(self->status_.dwCurrentState, self->status_.dwServiceSpecificExitCode);
                return NO_ERROR;
            default:
                return ERROR_CALL_NOT_IMPLEMENTED;
        }
    }

    // The serving in progress ends as on Ctrl-C; a paused service is woken.
    void Ask(Want want, DWORD pending) {
        want_ = want;
        // A continue leaves the flag set: the old serving may not have ended yet, and clearing it
        // here could make that serving miss its order to stop. AwaitContinue clears it afterwards,
        // on the service's own thread.
        if (want != Want::RUN) {
            stop_ = true;
        }
        SetEvent(wake_);
        // The pending state is reported before the handler returns. Steer counts on that: its
        // first query after sending a control must find the passing state, or it would take the
        // old state for the outcome.
        ReportLocked(pending, 0);
    }

    // The mutex must be held: this changes the status that the handler and the service's thread
    // both use.
    void ReportLocked(DWORD state, DWORD specific_exit) {
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                             state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
        status_.dwCurrentState = state;
        // While starting, stopping or stopped no controls are taken. The other pending states do
        // take them, so a service that is pausing or continuing can still be stopped.
        status_.dwControlsAccepted =
            state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_STOPPED
                ? 0
                : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PAUSE_CONTINUE;
        // A nonzero exit code is passed on as the service's own: code 5 is told as
        // ERROR_SERVICE_SPECIFIC_ERROR with 5 in the specific field, so it is not read as system
        // error 5.
        status_.dwWin32ExitCode = specific_exit != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
        status_.dwServiceSpecificExitCode = specific_exit;
        // The manager expects the check point to rise during a pending state and to be 0
        // otherwise. The counter is never set back: a start reports 1, running 0, and a pause
        // after that 2.
        status_.dwCheckPoint = pending ? ++check_point_ : 0;
        status_.dwWaitHint = pending ? PENDING_HINT_MS : 0;
        if (handle_ != nullptr) {
            SetServiceStatus(handle_, &status_);
        }
    }

    std::mutex mutex_;
    // Atomic because the serving reads it without the mutex.
    std::atomic<bool> stop_{false};
    Want want_ = Want::RUN;
    // Resets itself when a wait returns. A signal set before anyone waits is kept, so a request
    // that comes early is not lost.
    HANDLE wake_;
    SERVICE_STATUS status_{};
    DWORD check_point_ = 0;
    // Declared last so that it is initialised last: the handler may be called once it is
    // registered, and the mutex, the event and the status must exist by then.
    SERVICE_STATUS_HANDLE handle_;
};

// What ServiceMain runs: the manager's callback takes no context of ours.
struct ServiceRunContext {
    ServiceCommand command;
    GatewayEnvironment env;
    const ServeLine* serve;
};
// Set by Run before the dispatcher starts, and read by ServiceMain on another thread.
ServiceRunContext* service_run = nullptr;

// Serves the line until stopped, through pauses; the exit code the service manager is told (0 when
// stopped as asked).
int ServeUntilStopped(Running& running, const ServiceRunContext& context, SystemEvents& system) {
    const ServiceCommand& command = context.command;
    // Read when the service starts and kept through pauses, so a changed config takes effect at
    // the next start, not at a continue.
    const ParsedGatewayLine parsed = ReadConfig(command.config, context.env);
    if (parsed.error) {
        // Where the log would be without a config's say, so that 'service start' can tell why.
        const std::string why =
            "cannot start: " + *parsed.error + (command.config.empty() ? "" : " (in " + command.config + ")");
        EventLines file([](const std::string&) {}, false, false);
        file.OpenFile(DefaultServiceLog(command.name, command.config, FolderOf(ProgramPath())), Rotation{});
        ServiceLog(file, system).Log({"error", why, {}});
        return EXIT_USAGE;
    }
    const GatewayOptions& options = parsed.options;
    // The callback drops what it is given, since a service has no console to print to; the file
    // opened below is where the log goes.
    EventLines file([](const std::string&) {}, false, false);
    const std::string log_path = LogOf(command.name, command.config, options.gateway);
    if (const std::string refusal = file.OpenFile(log_path, LogRotation(options.gateway)); !refusal.empty()) {
        // With no log file to write to, the event log is the one place left to tell the reason.
        system.Report({SystemEventType::FAILURE, EVENT_FAILED}, "cannot start: " + refusal);
        return EXIT_FAILED;
    }
    ServiceLog log(file, system);
    // The zorfr.dll beside the program: --driver is the console's alone.
    Result<std::unique_ptr<DriverSource>> source = LoadDriverSource("", log, running.stop());
    if (!source) {
        log.Log({"error", source.error(), {}});
        return EXIT_FAILED;
    }
    for (;;) {
        // Set anew for each round, so a continue that cannot open its line or port again ends the
        // service with that error, just as a first start does.
        bool served = false;
        const int code = (*context.serve)({options, **source, log, running.stop(), [&] {
                                               served = true;
                                               running.Serving();
                                           }});
        if (!served) {
            // A failure to serve is passed on as the exit code, which the manager can answer with
            // a restart. If a stop was asked for meanwhile, ending is what was wanted and counts
            // as success.
            return running.want() == Running::Want::STOP ? EXIT_DONE : code;
        }
        if (running.want() == Running::Want::STOP) {
            return EXIT_DONE;
        }
        log.Log({"service",
                 "paused: the serial line and the Modbus port are free until 'continue'",
                 {{"event", "paused"}}});
        if (!running.AwaitContinue()) {
            return EXIT_DONE;
        }
        log.Log({"service", "continued: serving again", {{"event", "continued"}}});
    }
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
    const ServiceRunContext& context = *service_run;
    Running running(context.command.name);
    if (!running.registered()) {
        // Without a status handle nothing can be reported to the manager, so there is no use in
        // going on.
        return;
    }
    running.Report(SERVICE_START_PENDING);
    int code = EXIT_FAILED;
    {
        SystemEvents system(context.command.name);
        code = ServeUntilStopped(running, context, system);
    }
    running.Report(SERVICE_STOPPED, static_cast<DWORD>(code));
}

int Run(const ServiceCommand& command, const GatewayEnvironment& env, const ServeLine& serve,
        const ServiceConsole& console) {
    // Lives on this stack frame, which is enough because the dispatcher call below does not return
    // until the service has stopped.
    ServiceRunContext context{command, env, &serve};
    service_run = &context;
    // A copy, because the table wants a pointer to characters it could write to.
    std::string name = command.name;
    SERVICE_TABLE_ENTRYA table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) {
        const DWORD error = GetLastError();
        console.err("zorfr-gateway: " +
                    (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
                         ? std::string("'service run' is what the service manager starts; to serve in this "
                                       "console, leave out 'service run'")
                         : "the service manager does not take the service (" + SystemErrorText(error) + ")") +
                    "\n");
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

// ---- The commands.

struct Command {
    // Borrowed from RunServiceCommand for the length of one command.
    const ServiceCommand& command;
    const GatewayEnvironment& env;
    const ServiceConsole& console;

    // Gives the code back so that a command can report and leave in one statement.
    int Fail(const std::string& text, int code = EXIT_FAILED) const {
        console.err("zorfr-gateway: " + text + "\n");
        return code;
    }
};

bool SetRecovery(SC_HANDLE service) {
    SC_ACTION actions[std::size(RESTART_DELAYS_MS)];
    // One restart action for each delay, in order: the manager uses the first after the first
    // failure, the second after the next, and repeats the last one from then on.
    for (std::size_t k = 0; k < std::size(RESTART_DELAYS_MS); ++k) {
        actions[k] = {SC_ACTION_RESTART, RESTART_DELAYS_MS[k]};
    }
    SERVICE_FAILURE_ACTIONSA failure{};
    // In seconds, unlike the delays: after this long without a failure the manager counts from the
    // first action again.
    failure.dwResetPeriod = FAILURE_RESET_S;
    failure.cActions = static_cast<DWORD>(std::size(actions));
    failure.lpsaActions = actions;
    if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) {
        return false;
    }
    // A service that stops with an error (a port taken, say), not only one that crashes, is restarted.
    // Windows XP has no such setting and restarts only after a crash.
    SERVICE_FAILURE_ACTIONS_FLAG on_error{TRUE};
    // The result is not checked, because a system without this setting refuses it and the restarts
    // set above still hold.
    ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &on_error);
    return true;
}

std::string RecoveryOf(SC_HANDLE service) {
    const std::vector<BYTE> buffer = Config2(service, SERVICE_CONFIG_FAILURE_ACTIONS);
    if (buffer.empty()) {
        return "not told by this system's service manager (" + LastErrorText() + ")";
    }
    const auto* failure = reinterpret_cast<const SERVICE_FAILURE_ACTIONSA*>(buffer.data());
    std::vector<RecoveryStep> steps;
    for (DWORD k = 0; k < failure->cActions; ++k) {
        // An action other than a restart is kept as a step with a false flag, since an
        // administrator may have changed what Install set.
        steps.push_back({failure->lpsaActions[k].Type == SC_ACTION_RESTART, failure->lpsaActions[k].Delay});
    }
    return RecoveryText(steps, failure->dwResetPeriod);
}

// Gives an empty string on success, otherwise the reason. Registry calls return their error code
// directly, so GetLastError has no part in it.
std::string RegisterEventSourceKey(const std::string& name, const std::string& program) {
    HKEY key = nullptr;
    const std::string path = std::string(EVENT_SOURCES) + name;
    // Opens the key if it is already there, so a key left from an earlier install is reused and
    // its values are written over.
    LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                 &key, nullptr);
    if (error == ERROR_SUCCESS) {
        const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
        error = RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ,
                               reinterpret_cast<const BYTE*>(program.c_str()),
                               static_cast<DWORD>(program.size() + 1));
        if (error == ERROR_SUCCESS) {
            error = RegSetValueExA(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                   sizeof types);
        }
        RegCloseKey(key);
    }
    return error == ERROR_SUCCESS ? "" : SystemErrorText(static_cast<uint32_t>(error));
}

// Checks all it can before it changes anything: the config file, its settings, the name, then the
// ports of the other gateways. Only after that is the service created, and a failure in a required
// later step removes it again.
int Install(const Command& c) {
    const std::string program = ProgramPath();
    const std::string config = c.command.config.empty() ? "" : FullPath(c.command.config);
    if (!config.empty() && !FileExists(config)) {
        return c.Fail("no config file " + config, EXIT_USAGE);
    }
    const ParsedGatewayLine parsed = ReadConfig(config, c.env);
    if (parsed.error) {
        return c.Fail(*parsed.error + (config.empty() ? " (give the service its settings with --config FILE)"
                                                      : " (in " + config + ")"),
                      EXIT_USAGE);
    }
    Result<ScHandle> manager = OpenManager(SC_MANAGER_CREATE_SERVICE | SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) {
        return c.Fail(manager.error());
    }
    const GatewaySettings& g = parsed.options.gateway;
    // Reading the port without a test relies on ParseGatewayLine giving one whenever it reports no
    // error; the same holds for the other services below.
    const ServedPorts mine{c.command.name, *parsed.options.line.port.value, g.listen_address, g.listen_port,
                           LogOf(c.command.name, config, g), g.http_address, g.http_port};
    std::vector<ServedPorts> others;
    for (const Installed& other : GatewayServices(manager->get(), c.env)) {
        // Checked here although creating would fail as well, because here the message can name the
        // config that the installed service uses.
        if (SameName(other.name, c.command.name)) {
            return c.Fail("a service named " + other.name + " is already installed (config " +
                          (other.run.config.empty() ? "none" : other.run.config) +
                          "): give another --name, or uninstall it first");
        }
        // A service whose config has an error has no settings to compare, so it does not stand in
        // the way of this one.
        if (other.config && !other.config->error) {
            const GatewaySettings& o = other.config->options.gateway;
            others.push_back({other.name, *other.config->options.line.port.value, o.listen_address,
                              o.listen_port, other.log, o.http_address, o.http_port});
        }
    }
    if (const Refusal shared = SharedPort(mine, others)) {
        return c.Fail(*shared);
    }
    const std::string display =
        c.command.name == DEFAULT_SERVICE_NAME ? c.command.name : "zorfr-gateway " + c.command.name;
    const std::string line = ServiceCommandLine(program, c.command.name, config);
    // The null account means LocalSystem. Full access is asked for because the same handle sets
    // the restarts, which needs the right to start the service, and deletes it if a later step
    // fails.
    ScHandle service(CreateServiceA(manager->get(), c.command.name.c_str(), display.c_str(),
                                    SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL, line.c_str(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr));
    if (!service) {
        const DWORD error = GetLastError();
        // A gateway's service of this name was caught above, so the name belongs to some other
        // service. Display names must be unique too, which is the second error.
        if (error == ERROR_SERVICE_EXISTS || error == ERROR_DUPLICATE_SERVICE_NAME) {
            return c.Fail("another program's service is already named " + c.command.name +
                          ": give another --name");
        }
        return c.Fail("cannot install the service " + c.command.name + " (" + SystemErrorText(error) + ")");
    }
    std::string description = "Serves " + ServedText(parsed.options) + " as Modbus TCP (config " +
                              (config.empty() ? "zorfr-gateway.ini beside the program" : config) + ")";
    SERVICE_DESCRIPTIONA text{description.data()};
    // Text for display only, so its failure does not undo the install.
    ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
    std::string failed;
    if (!SetRecovery(service.get())) {
        failed = "cannot set its restarts after a failure (" + LastErrorText() + ")";
    } else if (const std::string why = RegisterEventSourceKey(c.command.name, program); !why.empty()) {
        failed = "cannot register it with the event log (" + why + ")";
    }
    if (!failed.empty()) {
        // Takes back the creation, so that no service is left behind without its restarts or its
        // event source.
        DeleteService(service.get());
        return c.Fail(failed + ": not installed");
    }
    c.console.out("installed the service " + c.command.name + ": it serves " + ServedText(parsed.options) +
                  ", starts with the machine and is restarted after a failure\n  config  " +
                  (config.empty() ? "(none: zorfr-gateway.ini beside the program)" : config) +
                  "\n  log     " + LogOf(c.command.name, config, g) +
                  "\nstart it now: zorfr-gateway service start --name " + c.command.name + "\n");
    return EXIT_DONE;
}

// Sends `control` and waits until the service leaves `passing`; `want` is the state that means done.
int Steer(const Command& c, DWORD control, DWORD access, DWORD passing, DWORD want, const std::string& done) {
    // Start, stop, pause and continue all run through here. For a pause, `passing` is
    // PAUSE_PENDING and `want` is PAUSED; a start that fails goes from START_PENDING to STOPPED,
    // which is not `want`, and is explained from the log.
    Result<ScHandle> manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) {
        return c.Fail(manager.error());
    }
    Result<ScHandle> service =
        OpenGatewayService(manager->get(), c.command.name, access | SERVICE_QUERY_STATUS, c.env);
    if (!service) {
        return c.Fail(service.error());
    }
    const std::optional<SERVICE_STATUS_PROCESS> before = StatusOf(service->get());
    // Asking for the state it is already in counts as success and sends nothing, so a script can
    // repeat a command.
    if (before && before->dwCurrentState == want) {
        c.console.out("the service " + c.command.name + " is " + StateName(want) + " already\n");
        return EXIT_DONE;
    }
    SERVICE_STATUS status{};
    // Starting is not a control but a call of its own, so 0, which is no control code, stands for
    // it.
    const bool sent = control == 0 ? StartServiceA(service->get(), 0, nullptr) != 0
                                   : ControlService(service->get(), control, &status) != 0;
    if (!sent) {
        const DWORD error = GetLastError();
        const std::string state = before ? StateName(before->dwCurrentState) : "in an unknown state";
        return c.Fail("the service " + c.command.name + " is " + state + " (" + SystemErrorText(error) + ")");
    }
    const std::optional<SERVICE_STATUS_PROCESS> after = WaitPast(service->get(), passing);
    if (after && after->dwCurrentState == want) {
        c.console.out("the service " + c.command.name + " " + done + "\n");
        return EXIT_DONE;
    }
    const std::optional<Installed> installed = ReadInstalled(service->get(), c.command.name, c.env);
    // Stopped where something else was wanted: the exit code and the last logged error say more
    // than the state does.
    if (after && after->dwCurrentState == SERVICE_STOPPED && installed) {
        return c.Fail(StoppedText(*after, *installed));
    }
    return c.Fail("the service " + c.command.name + " is " +
                  (after ? StateName(after->dwCurrentState) : "in an unknown state") + " after " +
                  std::to_string(LONGEST_WAIT_MS / 1000) + " s" +
                  (installed ? "; its log: " + installed->log : ""));
}

int Uninstall(const Command& c) {
    Result<ScHandle> manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) {
        return c.Fail(manager.error());
    }
    Result<ScHandle> service = OpenGatewayService(manager->get(), c.command.name,
                                                  DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS, c.env);
    if (!service) {
        return c.Fail(service.error());
    }
    // One that does not stop is removed all the same: the service manager lets it go once it has stopped.
    std::string unstopped;
    const std::optional<SERVICE_STATUS_PROCESS> status = StatusOf(service->get());
    if (status && status->dwCurrentState != SERVICE_STOPPED) {
        SERVICE_STATUS ignored{};
        const bool sent = ControlService(service->get(), SERVICE_CONTROL_STOP, &ignored) != 0;
        const std::string why = sent ? "" : " (" + LastErrorText() + ")";
        // Waited for even when the control was refused, since a service already stopping refuses
        // another stop. If it does stop, nothing is said of the refusal; in any other state this
        // returns at once.
        const std::optional<SERVICE_STATUS_PROCESS> after = WaitPast(service->get(), SERVICE_STOP_PENDING);
        if (!after || after->dwCurrentState != SERVICE_STOPPED) {
            unstopped =
                "; it did not stop" + why + ": it goes once it stops, at the latest when the PC restarts";
        }
    }
    // Read before the deletion, while the service's configuration is still there, because the
    // message names the log that stays.
    const std::optional<Installed> installed = ReadInstalled(service->get(), c.command.name, c.env);
    if (!DeleteService(service->get())) {
        return c.Fail("cannot remove the service " + c.command.name + " (" + LastErrorText() + ")");
    }
    // The result is not checked: the service is gone by now, and a missing key is no reason to
    // report a failure.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(EVENT_SOURCES) + c.command.name).c_str());
    c.console.out("uninstalled the service " + c.command.name + unstopped +
                  (installed ? "; its log stays: " + installed->log : "") + "\n");
    return EXIT_DONE;
}

std::string Describe(SC_HANDLE manager, const Installed& installed) {
    // When it cannot be opened, the entry is still printed from what was read before, with its
    // state and its restarts given as unknown.
    ScHandle service(OpenServiceA(manager, installed.name.c_str(),
                                  SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | SERVICE_INTERROGATE));
    std::string state = "in an unknown state";
    std::string last;
    if (const std::optional<SERVICE_STATUS_PROCESS> status =
            service ? StatusOf(service.get()) : std::nullopt) {
        state = StateName(status->dwCurrentState);
        if (status->dwProcessId != 0) {
            state += " (process " + std::to_string(status->dwProcessId) + ")";
            // The manager's word is what the service last told it: asked now, a process gone or hung says so.
            SERVICE_STATUS answer{};
            if (!ControlService(service.get(), SERVICE_CONTROL_INTERROGATE, &answer)) {
                last = "  last     it does not answer the service manager (" + LastErrorText() + ")\n";
            }
        } else if (status->dwCurrentState == SERVICE_STOPPED && status->dwWin32ExitCode != NO_ERROR &&
                   status->dwWin32ExitCode != ERROR_SERVICE_NEVER_STARTED) {
            last = "  last     " + StoppedText(*status, installed) + "\n";
        }
    }
    // The remaining start types, boot and system, are for drivers, so what is neither automatic
    // nor by hand is disabled.
    const std::string starts = installed.start_type == SERVICE_AUTO_START     ? "starts with the machine"
                               : installed.start_type == SERVICE_DEMAND_START ? "started by hand"
                                                                              : "disabled";
    const ParsedGatewayLine& config = *installed.config;
    std::string out = installed.name + ": " + state + ", " + starts + "\n" + last;
    out += "  config   " + (installed.run.config.empty() ? "(none)" : installed.run.config) + "\n";
    out += "  serves   " + (config.error ? "nothing: " + *config.error : ServedText(config.options)) + "\n";
    out += "  log      " + installed.log + "\n";
    out += "  program  " + installed.run.program + "\n";
    out += "  failure  " + (service ? RecoveryOf(service.get()) : std::string("unknown")) + "\n";
    return out;
}

int ShowStatus(const Command& c) {
    Result<ScHandle> manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) {
        return c.Fail(manager.error());
    }
    if (!c.command.name.empty()) {
        // Opened only for its error: the list below would leave out a name that is missing or not
        // a gateway's, without saying which. The handle is closed again at the end of this block.
        Result<ScHandle> service =
            OpenGatewayService(manager->get(), c.command.name, SERVICE_QUERY_STATUS, c.env);
        if (!service) {
            return c.Fail(service.error());
        }
    }
    std::string out;
    for (const Installed& installed : GatewayServices(manager->get(), c.env)) {
        if (c.command.name.empty() || SameName(installed.name, c.command.name)) {
            out += Describe(manager->get(), installed);
        }
    }
    c.console.out(out.empty() ? "no zorfr-gateway service is installed ('zorfr-gateway service install')\n"
                              : out);
    return EXIT_DONE;
}

}  // namespace

int RunServiceCommand(const std::vector<std::string_view>& args, const GatewayEnvironment& env,
                      const ServeLine& serve, const ServiceConsole& console) {
    const ParsedServiceCommand parsed = ParseServiceCommand(args);
    if (parsed.error) {
        console.err("zorfr-gateway: " + *parsed.error + "\n");
        return EXIT_USAGE;
    }
    // Tested after errors and before the action, so asking for help touches neither the service
    // manager nor the config.
    if (parsed.command.help) {
        console.help(ServiceHelp());
        return EXIT_DONE;
    }
    const Command c{parsed.command, env, console};
    switch (parsed.command.action) {
        case ServiceAction::INSTALL:
            return Install(c);
        case ServiceAction::UNINSTALL:
            return Uninstall(c);
        case ServiceAction::START:
            // The arguments are the control (0 for a start), the right it needs, the state to wait
            // through, the state that means success, and the words that report it.
            return Steer(c, 0, SERVICE_START, SERVICE_START_PENDING, SERVICE_RUNNING, "serves");
        case ServiceAction::STOP:
            return Steer(c, SERVICE_CONTROL_STOP, SERVICE_STOP, SERVICE_STOP_PENDING, SERVICE_STOPPED,
                         "stopped: the line and its port are closed");
        case ServiceAction::PAUSE:
            return Steer(c, SERVICE_CONTROL_PAUSE, SERVICE_PAUSE_CONTINUE, SERVICE_PAUSE_PENDING,
                         SERVICE_PAUSED, "is paused: the line and its port are free until 'continue'");
        case ServiceAction::CONTINUE:
            return Steer(c, SERVICE_CONTROL_CONTINUE, SERVICE_PAUSE_CONTINUE, SERVICE_CONTINUE_PENDING,
                         SERVICE_RUNNING, "serves again");
        case ServiceAction::STATUS:
            return ShowStatus(c);
        case ServiceAction::RUN:
            return Run(parsed.command, env, serve, console);
    }
    // Each case above returns, so this is reached only by a value outside the ones listed.
    return EXIT_FAILED;
}

}  // namespace zorfr::gateway
