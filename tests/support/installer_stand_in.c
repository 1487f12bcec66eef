/* An installer for the updater's tests on Windows: it ends with the exit code held in the last
   byte of its own file, so the test makes an installer for any outcome by appending one byte. */
#include <windows.h>

int main(void) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return 255;
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 255;
    unsigned char last = 255;
    DWORD got = 0;
    if (SetFilePointer(file, -1, NULL, FILE_END) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, &last, 1, &got, NULL) || got != 1)
        last = 255;
    CloseHandle(file);
    return last;
}
