// The fetch program on Windows. The worker starts tolvane-fetch.exe with CreateProcessW: its path
// as the application name (never searched for), the arguments quoted for CommandLineToArgvW, no
// console window, standard input from NUL, standard output and error into two anonymous pipes,
// and no other handle of this program (an explicit inherit list, so a handle another thread
// makes inheritable meanwhile stays here). It starts suspended and goes into a job object before
// it runs a single instruction; the job kills everything in it when its last handle closes, so
// the fetch program and anything it starts die with this program, even when this program
// crashes, and a crash in the fetch program ends it without an error dialog.
//
// Anonymous pipes have no overlapped reads, so each pipe has a reader thread; the worker waits on
// the program, the readers and the cancel event together, up to the deadline. Killing means
// terminating the job, which closes the pipes' far ends and so ends the readers.
#include "update/fetch_process.h"
#include "update/update_check.h"

#include "engine/text_conversion_win.h"
#include "engine/windows_command_line.h"

#include "vemo_system/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

struct FetchProcess {
    HANDLE cancel = nullptr; // manual-reset event, set once
    std::mutex mutex;
    bool cancelled = false; // guarded by mutex: no program started once set
    HANDLE job = nullptr;   // guarded by mutex: the running program's job
};

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// UTF-8 to UTF-16; false on bytes that are not UTF-8.
bool widen(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty())
        return true;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               wide.data(), length) == length;
}

// Reads a pipe to its end on a thread of its own, keeping at most `keep` bytes; when more than
// that arrives and `overflow` is set, it is signalled and the rest is drained unkept.
class PipeReader {
  public:
    PipeReader(HANDLE pipe, std::size_t keep, HANDLE overflow)
        : pipe_(pipe), keep_(keep), overflow_(overflow), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    bool start() {
        if (!done_)
            return false;
        try {
            thread_ = std::thread([this] { read_all(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    ~PipeReader() {
        if (thread_.joinable())
            thread_.join();
    }
    HANDLE done() const { return done_.get(); }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }
    std::string& text() { return text_; }

  private:
    void read_all() {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(pipe_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            const std::size_t room = keep_ - std::min(text_.size(), keep_);
            if (got > room && overflow_ != nullptr)
                SetEvent(overflow_);
            text_.append(buffer, std::min<std::size_t>(got, room));
        }
        SetEvent(done_.get());
    }

    Handle pipe_;
    std::size_t keep_;
    HANDLE overflow_;
    Handle done_;
    std::string text_;
    std::thread thread_;
};

// A pipe whose write end the child inherits.
bool make_output_pipe(Handle& read_end, Handle& write_end) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read_handle = nullptr, write_handle = nullptr;
    if (!CreatePipe(&read_handle, &write_handle, &inheritable, 0))
        return false;
    read_end.reset(read_handle);
    write_end.reset(write_handle);
    return SetHandleInformation(read_handle, HANDLE_FLAG_INHERIT, 0) != 0;
}

// Starts the program suspended, puts it in a new job (kept in process->job) and lets it run.
// A Win32 error code on failure.
DWORD start_child(FetchProcess* process, const std::wstring& program, std::wstring& command_line, HANDLE in,
                  HANDLE out, HANDLE err, Handle& child) {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job)
        return GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return GetLastError();

    HANDLE inherited[3] = {in, out, err};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return GetLastError();
    const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr);
    DWORD error = listed ? ERROR_SUCCESS : GetLastError();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    if (listed) {
        std::lock_guard<std::mutex> lock(process->mutex);
        if (process->cancelled) {
            error = ERROR_CANCELLED;
        } else if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                   CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                   nullptr, nullptr, &startup.StartupInfo, &started)) {
            error = GetLastError();
        } else {
            Handle thread(started.hThread);
            child.reset(started.hProcess);
            if (!AssignProcessToJobObject(job.get(), started.hProcess)) {
                error = GetLastError();
                TerminateProcess(started.hProcess, 1);
                WaitForSingleObject(started.hProcess, INFINITE);
                child.reset();
            } else {
                process->job = job.release();
                ResumeThread(thread.get());
            }
        }
    }
    DeleteProcThreadAttributeList(attributes);
    return error;
}

void kill_job(FetchProcess* process) {
    std::lock_guard<std::mutex> lock(process->mutex);
    if (process->job != nullptr)
        TerminateJobObject(process->job, 1);
}

void wait_until_empty(FetchProcess* process) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(process->job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof accounting, nullptr) ||
            accounting.ActiveProcesses == 0)
            return;
        Sleep(10);
    }
}

// What a process's exit code says: codes of the form 0xC....... are the exceptions that ended it.
void judge_exit(DWORD code, FetchProgramRun& run) {
    if ((code & 0xF0000000u) == 0xC0000000u) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        run.end = FetchProgramRun::End::abnormal;
        run.how = std::string("crashed with exception ") + hex;
        return;
    }
    run.end = FetchProgramRun::End::exited;
    run.code = static_cast<int>(code);
}

} // namespace

FetchProcess* make_fetch_process() {
    auto* process = new FetchProcess;
    process->cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (process->cancel == nullptr) {
        delete process;
        return nullptr;
    }
    return process;
}

void cancel_fetch_process(FetchProcess* process) {
    {
        std::lock_guard<std::mutex> lock(process->mutex);
        process->cancelled = true;
        if (process->job != nullptr)
            TerminateJobObject(process->job, 1);
    }
    SetEvent(process->cancel);
}

void free_fetch_process(FetchProcess*& process) {
    if (process == nullptr)
        return;
    if (process->job != nullptr)
        CloseHandle(process->job);
    CloseHandle(process->cancel);
    delete process;
    process = nullptr;
}

FetchProgramRun run_fetch_program(FetchProcess* process, const std::vector<std::string>& argv,
                                  const std::string& name, const FetchProgramLimits& limits) {
    using End = FetchProgramRun::End;
    FetchProgramRun run;
    std::vector<std::wstring> wide_arguments(argv.size());
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (!widen(argv[i], wide_arguments[i])) {
            run.how = "cannot start " + name + ": an argument is not UTF-8 text";
            return run;
        }
    }
    std::wstring command_line = engine::windows_command_line(wide_arguments);
    if (command_line.empty()) {
        run.how = "cannot start " + name + ": no program to start";
        return run;
    }

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    Handle in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                          OPEN_EXISTING, 0, nullptr));
    Handle out_read, out_write, err_read, err_write;
    Handle overflow(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (in.get() == INVALID_HANDLE_VALUE || !make_output_pipe(out_read, out_write) ||
        !make_output_pipe(err_read, err_write) || !overflow) {
        run.how = "cannot make pipes: " + engine::windows_error_text(GetLastError());
        return run;
    }
    Handle child;
    const DWORD start_error = start_child(process, wide_arguments[0], command_line, in.get(), out_write.get(),
                                          err_write.get(), child);
    // Only the child holds the write ends now: its end (and its descendants') ends the reads.
    out_write.reset();
    err_write.reset();
    in.reset();
    if (start_error != ERROR_SUCCESS) {
        run.how = "cannot start " + name + ": " + engine::windows_error_text(start_error);
        return run;
    }

    PipeReader body(out_read.release(), limits.body_bytes, overflow.get());
    PipeReader reason(err_read.release(), limits.reason_bytes, nullptr);
    std::optional<End> stop;
    if (!body.start() || !reason.start()) {
        run.how = "no reader thread";
        stop = End::wait_failed;
    }
    // Until both pipes have closed, then until the program has ended.
    bool body_open = true, reason_open = true, running = true;
    while (!stop && (body_open || reason_open || running)) {
        HANDLE events[5] = {process->cancel, overflow.get()};
        DWORD count = 2;
        if (body_open)
            events[count++] = body.done();
        if (reason_open)
            events[count++] = reason.done();
        if (!body_open && !reason_open)
            events[count++] = child.get();
        DWORD wait_ms = INFINITE;
        if (limits.deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *limits.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                stop = End::overdue;
                break;
            }
            wait_ms = static_cast<DWORD>(std::min<int64_t>(left.count(), 60'000));
        }
        const DWORD woke = WaitForMultipleObjects(count, events, FALSE, wait_ms);
        if (woke == WAIT_TIMEOUT)
            continue;
        if (woke >= WAIT_OBJECT_0 + count) {
            run.how = engine::windows_error_text(GetLastError());
            stop = End::wait_failed;
            break;
        }
        const HANDLE signalled = events[woke - WAIT_OBJECT_0];
        if (signalled == process->cancel)
            stop = End::released;
        else if (signalled == overflow.get())
            stop = End::too_long;
        else if (signalled == body.done())
            body_open = false;
        else if (signalled == reason.done())
            reason_open = false;
        else
            running = false;
    }
    if (stop)
        kill_job(process);
    // The job's end closes the pipes' far ends; the readers finish.
    body.join();
    reason.join();
    WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.get(), &code);
    // Whatever the program left running goes too; termination is asynchronous, so this waits
    // (briefly) until the job is empty, and the fetch ends with nothing of it left.
    kill_job(process);
    wait_until_empty(process);
    {
        std::lock_guard<std::mutex> lock(process->mutex);
        CloseHandle(process->job);
        process->job = nullptr;
    }
    run.reason = std::move(reason.text());
    if (stop) {
        run.end = *stop;
        return run;
    }
    run.body = std::move(body.text());
    judge_exit(code, run);
    return run;
}

std::string update_fetch_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::string();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::string();
    return engine::Files::to_utf8(path.substr(0, slash + 1) + engine::Files::from_utf8(fetch_program_name) +
                                  L".exe");
}
