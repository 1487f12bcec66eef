// HTTP fetch into memory over WinHTTP, which ships with Windows and brings the system's TLS,
// certificate store and proxy settings, so the programs carry no HTTP or TLS library to patch.
//
// The loader behaves as the libcurl one does on Linux, error texts included where a caller or the
// user reads them: the same time-outs (connection, low speed, whole transfer), the same body cap,
// at most max_redirects redirects and only to http or https, an HTTP error status is a failure
// without its page, and a body shorter than its announced length fails. WinHTTP knows no
// low-speed or whole-transfer bound, and follows redirects to places we do not allow, so the
// requests run asynchronously: this thread starts each step and waits for WinHTTP's callback in
// slices of a tenth of a second, measuring the bounds, asking the progress step and noticing a
// cancel between slices. Redirects are followed here, one request per hop.
#include "engine/url_loader.h"

#include "engine/byte_text.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

namespace {

using clock_type = std::chrono::steady_clock;

// How long one wait lasts before the bounds, the progress step and a cancel are looked at.
constexpr DWORD slice_ms = 100;
// The most asked of one read.
constexpr DWORD default_piece_bytes = 64 * 1024;

// What WinHTTP's callbacks report to the loading thread about the one step in flight. Lives on
// the heap until both the loader and the request handle are done with it.
struct request_state {
    HANDLE signal = nullptr; // auto-reset: a step completed, or cancel asks to look
    std::mutex mutex;
    bool completed = false; // the step in flight ended
    DWORD error = 0;        // how, 0 for success
    DWORD count = 0;        // bytes available or read
    DWORD secure_flags = 0; // why the secure channel was refused
    bool closing = false;   // the handle reported its end: no callback follows
    bool abandoned = false; // the loader has gone; the closing callback frees the state

    request_state() { signal = CreateEventW(nullptr, FALSE, FALSE, nullptr); }
    ~request_state() {
        if (signal != nullptr)
            CloseHandle(signal);
    }
    request_state(const request_state&) = delete;
    request_state& operator=(const request_state&) = delete;

    void complete(DWORD with_error, DWORD with_count) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            completed = true;
            error = with_error;
            count = with_count;
        }
        SetEvent(signal);
    }
};

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    auto* state = reinterpret_cast<request_state*>(context);
    if (state == nullptr)
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        if (info != nullptr && length >= sizeof(DWORD)) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->secure_flags = *static_cast<DWORD*>(info);
        }
        break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        state->complete(0, 0);
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        state->complete(0, info != nullptr ? *static_cast<DWORD*>(info) : 0);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        state->complete(0, length);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        const auto* result = static_cast<WINHTTP_ASYNC_RESULT*>(info);
        state->complete(
            result != nullptr && result->dwError != 0 ? result->dwError : ERROR_WINHTTP_INTERNAL_ERROR, 0);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: {
        bool owner = false;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->closing = true;
            owner = state->abandoned;
        }
        if (owner)
            delete state;
        break;
    }
    default:
        break;
    }
}

// WinHTTP's handles, closed in reverse order of opening; the request only once its state may go.
struct request_handles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    request_state* state = nullptr;

    ~request_handles() { close(); }
    void close_request() {
        if (request != nullptr) {
            // A step may still be in flight (Wine ends a blocked receive only when the server
            // does), so the state goes to whichever of us comes last: this thread, or the
            // callback that reports the handle's end.
            WinHttpCloseHandle(request);
            request = nullptr;
            bool owner = false;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                owner = state->closing;
                state->abandoned = !owner;
            }
            if (owner)
                delete state;
            state = nullptr;
        } else {
            delete state;
            state = nullptr;
        }
        if (connection != nullptr) {
            WinHttpCloseHandle(connection);
            connection = nullptr;
        }
    }
    void close() {
        close_request();
        if (session != nullptr) {
            WinHttpCloseHandle(session);
            session = nullptr;
        }
    }
};

std::wstring lower_ascii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// The scheme of an absolute URL ("http"), empty when it names none.
std::wstring scheme_of(const std::wstring& url) {
    const auto colon = url.find(L':');
    if (colon == std::wstring::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const wchar_t c = url[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        if (!(letter || (i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'))))
            return {};
    }
    return lower_ascii(url.substr(0, colon));
}

// A redirect's Location taken against the URL it came from, as a browser (and libcurl) does.
std::wstring resolve_location(const std::wstring& base, const std::wstring& location) {
    if (!scheme_of(location).empty())
        return location;
    const auto authority = base.find(L"://");
    if (authority == std::wstring::npos)
        return location;
    if (location.rfind(L"//", 0) == 0)
        return base.substr(0, authority + 1) + location;
    const auto path_start = base.find(L'/', authority + 3);
    const std::wstring origin = path_start == std::wstring::npos ? base : base.substr(0, path_start);
    if (!location.empty() && location[0] == L'/')
        return origin + location;
    std::wstring path = path_start == std::wstring::npos ? L"/" : base.substr(path_start);
    path = path.substr(0, path.find_first_of(L"?#"));
    return origin + path.substr(0, path.rfind(L'/') + 1) + location;
}

std::wstring describe_secure_failure(DWORD flags) {
    std::wstring why;
    const auto add = [&](DWORD flag, const wchar_t* text) {
        if ((flags & flag) == 0)
            return;
        if (!why.empty())
            why += L"; ";
        why += text;
    };
    add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, L"it is not signed by a trusted authority");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, L"it names another host");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, L"it has expired or is not yet valid");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, L"it has been revoked");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, L"its revocation could not be checked");
    add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, L"it is invalid");
    add(WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, L"the secure channel failed");
    return L"SSL certificate problem: the server's certificate could not be verified" +
           (why.empty() ? std::wstring(L".") : L" (" + why + L").");
}

// Why the system refuses the certificate the server showed, as the secure-failure flags would
// say it; 0 when it shows none or the system accepts it.
DWORD refused_certificate_flags(HINTERNET request, const std::wstring& host) {
    const CERT_CONTEXT* certificate = nullptr;
    DWORD size = sizeof certificate;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
        certificate == nullptr)
        return 0;
    DWORD flags = 0;
    CERT_CHAIN_PARA chain_para{};
    chain_para.cbSize = sizeof chain_para;
    const CERT_CHAIN_CONTEXT* chain = nullptr;
    if (CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chain_para, 0,
                                nullptr, &chain)) {
        HTTPSPolicyCallbackData https{};
        https.cbStruct = sizeof https;
        https.dwAuthType = AUTHTYPE_SERVER;
        https.pwszServerName = const_cast<wchar_t*>(host.c_str());
        CERT_CHAIN_POLICY_PARA policy_para{};
        policy_para.cbSize = sizeof policy_para;
        policy_para.pvExtraPolicyPara = &https;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy_para, &status) &&
            status.dwError != 0) {
            switch (static_cast<HRESULT>(status.dwError)) {
            case CERT_E_UNTRUSTEDROOT:
            case CERT_E_CHAINING:
                flags = WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
                break;
            case CERT_E_CN_NO_MATCH:
                flags = WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
                break;
            case CERT_E_EXPIRED:
                flags = WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
                break;
            case CRYPT_E_REVOKED:
                flags = WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
                break;
            default:
                flags = WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
                break;
            }
        }
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(certificate);
    return flags;
}

std::wstring describe_error(DWORD error, DWORD secure_flags) {
    switch (error) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        return describe_secure_failure(secure_flags);
    // Wine's WinHTTP reports a certificate it refused as a failed channel, with the reasons in
    // the secure-failure notice as Windows gives them.
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        if (secure_flags != 0)
            return describe_secure_failure(secure_flags);
        return L"SSL connect error: the secure channel could not be set up.";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return L"Could not resolve host.";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return L"Couldn't connect to server.";
    case ERROR_WINHTTP_TIMEOUT:
        return L"Connection timed out.";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return L"The connection was reset or closed by the server.";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return L"The server's answer is not HTTP.";
    default:
        break;
    }
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        GetModuleHandleW(L"winhttp.dll"), error, 0,
                                        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring described = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!described.empty() &&
           (described.back() == L'\n' || described.back() == L'\r' || described.back() == L' '))
        described.pop_back();
    return (described.empty() ? L"HTTP request failed" : described) + L" (WinHTTP error " +
           std::to_wstring(error) + L")";
}

} // namespace

void url_loader::cancel() {
    cancelled_.store(true);
    std::lock_guard<std::mutex> lock(wake_mutex_);
    if (active_wake_ != nullptr)
        SetEvent(static_cast<HANDLE>(active_wake_));
}

bool url_loader::load(const std::wstring& url) {
    free_buffer();
    error_text.clear();
    refusal_.clear();
    announced_too_large = false;

    std::string narrow_url;
    if (!narrow_to_bytes(url, narrow_url)) {
        error_text = L"Unable to set URL: a character of the URL has no single-byte form.";
        return false;
    }
    const std::wstring first_url = widen_bytes(narrow_url);

    const clock_type::time_point started = clock_type::now();
    const write_step write = writer != nullptr ? writer : &default_writer;
    long long received = 0; // body bytes off the network, whatever the write step kept
    std::wstring stopped;   // why the load ended early, empty while it runs

    // The low-speed bound as libcurl applies it: slower than the rate, measured each second,
    // for the whole of low_speed_seconds fails, whichever step the transfer is in.
    const bool speed_bounded = low_speed_bytes_per_second > 0 && low_speed_seconds > 0;
    clock_type::time_point sample_start = started;
    long long sample_bytes = 0;
    std::optional<clock_type::time_point> slow_since;

    const auto look_at_bounds = [&]() {
        if (cancelled_.load()) {
            stopped = L"the transfer was cancelled.";
            return false;
        }
        const clock_type::time_point now = clock_type::now();
        const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
        if (timeout_seconds > 0 && elapsed_ms >= static_cast<long long>(timeout_seconds) * 1000) {
            stopped = L"Operation timed out after " + std::to_wstring(elapsed_ms) + L" milliseconds with " +
                      std::to_wstring(received) + L" bytes received";
            return false;
        }
        if (speed_bounded && now - sample_start >= std::chrono::seconds(1)) {
            const double seconds = std::chrono::duration<double>(now - sample_start).count();
            const double rate = static_cast<double>(received - sample_bytes) / seconds;
            if (rate < low_speed_bytes_per_second) {
                if (!slow_since)
                    slow_since = sample_start;
                else if (now - *slow_since >= std::chrono::seconds(low_speed_seconds)) {
                    stopped = L"Operation too slow. Less than " +
                              std::to_wstring(low_speed_bytes_per_second) +
                              L" bytes/sec transferred the last " + std::to_wstring(low_speed_seconds) +
                              L" seconds";
                    return false;
                }
            } else {
                slow_since.reset();
            }
            sample_start = now;
            sample_bytes = received;
        }
        if (progress != nullptr && !progress(*this)) {
            stopped = L"Callback aborted";
            return false;
        }
        return true;
    };

    if (cancelled_.load()) {
        error_text = L"Failed to load: the transfer was cancelled.";
        return false;
    }

    // cancel signals the event of the request in flight; a request's state dies with its handle.
    const auto set_wake = [this](HANDLE event) {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        active_wake_ = event;
    };
    request_handles handles;
    // The proxy as the system is set up for it (automatic detection included); where WinHTTP is
    // too old for that, the configured one.
    handles.session = WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (handles.session == nullptr)
        handles.session = WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (handles.session == nullptr) {
        error_text = L"Unable to create connection.";
        return false;
    }
    // Name lookup and connection share the connection bound (0 is libcurl's default of 300 s);
    // sending and receiving are bounded by the low-speed and whole-transfer checks here.
    const int connect_ms = (connect_timeout_seconds > 0 ? connect_timeout_seconds : 300) * 1000;
    if (!WinHttpSetTimeouts(handles.session, connect_ms, connect_ms, 0, 0)) {
        error_text = L"Unable to set limits: " + describe_error(GetLastError(), 0);
        return false;
    }

    // One wait for the step in flight; false when the load stopped or the step failed.
    DWORD step_error = 0;
    DWORD step_count = 0;
    const auto wait_step = [&](request_state& state) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                if (state.completed) {
                    state.completed = false;
                    step_error = state.error;
                    step_count = state.count;
                    return step_error == 0;
                }
            }
            if (!look_at_bounds())
                return false;
            WaitForSingleObject(state.signal, slice_ms);
        }
    };
    std::wstring failure; // a failure of HTTP itself, when stopped is empty

    std::wstring current = first_url;
    int redirects = 0;
    std::vector<char> piece;
    bool done = false;
    while (!done && stopped.empty() && failure.empty() && refusal_.empty()) {
        const std::wstring scheme = scheme_of(current);
        if (scheme != L"http" && scheme != L"https") {
            failure = L"Protocol \"" + (scheme.empty() ? current : scheme) + L"\" not supported";
            break;
        }
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(current.c_str(), static_cast<DWORD>(current.size()), 0, &parts) ||
            parts.dwHostNameLength == 0) {
            failure = L"URL using bad/illegal format or missing URL";
            break;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (target.empty())
            target = L"/";
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

        set_wake(nullptr);
        handles.close_request();
        handles.connection = WinHttpConnect(handles.session, host.c_str(), parts.nPort, 0);
        if (handles.connection != nullptr)
            handles.request =
                WinHttpOpenRequest(handles.connection, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
        if (handles.request == nullptr) {
            failure = L"Unable to create connection: " + describe_error(GetLastError(), 0);
            break;
        }
        handles.state = new request_state();
        request_state& state = *handles.state;
        set_wake(state.signal);
        // Redirects are ours to follow; no cookie is kept and no Windows credential is offered,
        // as libcurl would not.
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&state);
        DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
        DWORD never_redirect = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
        const bool set_up =
            state.signal != nullptr &&
            WinHttpSetOption(handles.request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
            WinHttpSetStatusCallback(handles.request, &on_request_status,
                                     WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                         WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_HANDLES,
                                     0) != WINHTTP_INVALID_STATUS_CALLBACK &&
            (WinHttpSetOption(handles.request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features) ||
             WinHttpSetOption(handles.request, WINHTTP_OPTION_REDIRECT_POLICY, &never_redirect,
                              sizeof never_redirect));
        if (!set_up) {
            failure = L"Unable to set limits: " + describe_error(GetLastError(), 0);
            break;
        }
        WinHttpSetOption(handles.request, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);

        if (!WinHttpSendRequest(handles.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                0, context) ||
            !wait_step(state) || !WinHttpReceiveResponse(handles.request, nullptr) || !wait_step(state)) {
            if (stopped.empty()) {
                const DWORD error = step_error != 0 ? step_error : GetLastError();
                DWORD flags = 0;
                {
                    std::lock_guard<std::mutex> lock(state.mutex);
                    flags = state.secure_flags;
                }
                if (flags == 0 &&
                    (error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR || error == ERROR_WINHTTP_SECURE_FAILURE))
                    flags = refused_certificate_flags(handles.request, host);
                failure = describe_error(error, flags);
            }
            break;
        }

        DWORD status = 0;
        DWORD status_size = sizeof status;
        if (!WinHttpQueryHeaders(handles.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            failure = describe_error(GetLastError(), 0);
            break;
        }
        const auto header_text = [&](DWORD which) {
            DWORD bytes = 0;
            WinHttpQueryHeaders(handles.request, which, WINHTTP_HEADER_NAME_BY_INDEX,
                                WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0)
                return std::wstring();
            std::wstring text(bytes / sizeof(wchar_t), L'\0');
            if (!WinHttpQueryHeaders(handles.request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                                     &bytes, WINHTTP_NO_HEADER_INDEX))
                return std::wstring();
            text.resize(bytes / sizeof(wchar_t));
            return text;
        };

        const bool redirect_status =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        const std::wstring location = redirect_status ? header_text(WINHTTP_QUERY_LOCATION) : std::wstring();
        if (!location.empty()) {
            if (max_redirects >= 0 && redirects >= max_redirects) {
                failure = L"Maximum (" + std::to_wstring(max_redirects) + L") redirects followed";
                break;
            }
            ++redirects;
            current = resolve_location(current, location);
            continue;
        }
        // As libcurl's fail-on-error: the error page is not the body asked for.
        if (status >= 400) {
            failure = L"The requested URL returned error: " + std::to_wstring(status);
            break;
        }

        std::optional<long long> announced;
        const std::wstring length_text = header_text(WINHTTP_QUERY_CONTENT_LENGTH);
        if (!length_text.empty()) {
            long long value = 0;
            bool digits = true;
            for (wchar_t c : length_text) {
                if (c < L'0' || c > L'9' || value > (INT64_MAX - 9) / 10) {
                    digits = false;
                    break;
                }
                value = value * 10 + (c - L'0');
            }
            if (digits)
                announced = value;
        }
        // libcurl reads a cap of 0 as none; append still enforces it.
        if (announced && max_body_bytes > 0 && *announced > max_body_bytes) {
            announced_too_large = true;
            failure = L"Maximum file size exceeded";
            break;
        }

        const DWORD piece_limit =
            receive_buffer_bytes > 0 ? static_cast<DWORD>(receive_buffer_bytes) : default_piece_bytes;
        piece.resize(piece_limit);
        for (;;) {
            if (!WinHttpQueryDataAvailable(handles.request, nullptr) || !wait_step(state))
                break;
            if (step_count == 0) {
                done = true;
                break;
            }
            const DWORD ask = step_count < piece_limit ? step_count : piece_limit;
            if (!WinHttpReadData(handles.request, piece.data(), ask, nullptr) || !wait_step(state))
                break;
            if (step_count == 0) {
                done = true;
                break;
            }
            received += step_count;
            if (write(piece.data(), 1, step_count, this) != step_count) {
                if (refusal_.empty())
                    failure = L"Failure writing output to destination";
                break;
            }
            // A write step that ignored a refused append would otherwise carry on.
            if (!refusal_.empty() || !look_at_bounds())
                break;
        }
        if (!done && stopped.empty() && failure.empty() && refusal_.empty()) {
            const DWORD error = step_error != 0 ? step_error : GetLastError();
            std::lock_guard<std::mutex> lock(state.mutex);
            failure = describe_error(error, state.secure_flags);
        }
        if (done && announced && received < *announced) {
            done = false;
            failure = L"transfer closed with " + std::to_wstring(*announced - received) +
                      L" bytes remaining to read";
        }
    }

    set_wake(nullptr);
    handles.close();

    if (done && refusal_.empty())
        return true;
    if (!refusal_.empty())
        error_text = L"Failed to load: " + refusal_;
    else if (!stopped.empty())
        error_text = L"Failed to load: " + stopped;
    else
        error_text = L"Failed to load: " + failure;
    return false;
}

} // namespace engine
