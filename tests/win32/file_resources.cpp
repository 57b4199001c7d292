// What Windows reads from pellworth.exe's file before it runs it: the version
// in the file's properties, and the application manifest, parsed by the
// system's own activation-context reader, whose settings (DPI awareness, the
// versions of Windows it is written for) the loader applies.
//   pellworth_file_tests.exe PROGRAM VERSION
// Ends with "N passed, N failed" and a non-zero status on any failure.
#include "check_log.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// One string of the version resource's English (United States) table.
std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name)
{
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || value == nullptr || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t*>(value));
}

void CheckVersion(CheckLog& log, const std::wstring& program, const std::wstring& version)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<BYTE> info(size);
    if (!log.Record(size != 0 && GetFileVersionInfoW(program.c_str(), 0, size, info.data()),
                    "pellworth.exe has a version resource", "GetFileVersionInfoW error " + std::to_string(GetLastError())))
        return;
    void* fixed = nullptr;
    UINT length = 0;
    unsigned major = 0, minor = 0;
    swscanf(version.c_str(), L"%u.%u", &major, &minor);
    bool numbers = VerQueryValueW(info.data(), L"\\", &fixed, &length) && length >= sizeof(VS_FIXEDFILEINFO);
    std::string seen = "no fixed part";
    if (numbers) {
        const auto& file = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
        seen = std::to_string(HIWORD(file.dwFileVersionMS)) + "." + std::to_string(LOWORD(file.dwFileVersionMS)) + "." +
               std::to_string(HIWORD(file.dwFileVersionLS)) + "." + std::to_string(LOWORD(file.dwFileVersionLS)) +
               ", type " + std::to_string(file.dwFileType);
        numbers = file.dwSignature == VS_FFI_SIGNATURE && file.dwFileVersionMS == static_cast<DWORD>(MAKELONG(minor, major)) &&
                  file.dwProductVersionMS == file.dwFileVersionMS && file.dwFileType == VFT_APP;
    }
    log.Record(numbers, "its file and product version are " + Narrow(version) + " (" + seen + "), an application",
               seen);
    struct Expected {
        const wchar_t* name;
        std::wstring value;
    };
    for (const Expected& expected : {Expected{L"ProductName", L"Pellworth"}, Expected{L"FileVersion", version},
                                     Expected{L"ProductVersion", version},
                                     Expected{L"OriginalFilename", L"pellworth.exe"},
                                     Expected{L"CompanyName", L"Pellworth developers"}}) {
        const std::wstring value = VersionString(info, expected.name);
        log.Record(value == expected.value,
                   "its properties give " + Narrow(expected.name) + " '" + Narrow(expected.value) + "'",
                   "'" + Narrow(value) + "'");
    }
    log.Record(!VersionString(info, L"FileDescription").empty() && !VersionString(info, L"LegalCopyright").empty(),
               "its properties describe it and give its copyright");
}

void CheckManifest(CheckLog& log, const std::wstring& program)
{
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    if (!log.Record(context != INVALID_HANDLE_VALUE, "the system reads pellworth.exe's application manifest",
                    "CreateActCtxW error " + std::to_string(GetLastError())))
        return;
    wchar_t value[64] = {};
    SIZE_T written = 0;
    const bool read = QueryActCtxSettingsW(0, context, nullptr, L"dpiAware", value, ARRAYSIZE(value), &written);
    log.Record(read && std::wstring(value) == L"true", "the manifest declares the program aware of the system's DPI",
               read ? "dpiAware is '" + Narrow(value) + "'" : "no dpiAware setting");

    // The compatibility section: the versions of Windows it is written for,
    // Windows 10's identifier being the newest there is. Their records are
    // found by their identifiers alone: newer systems add a field to each
    // record (the version last tested), older headers do not have it.
    SIZE_T needed = 0;
    QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    DWORD count = 0;
    bool windows10 = false;
    if (needed && QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                               buffer.size(), &needed)) {
        count = reinterpret_cast<const ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION*>(buffer.data())->ElementCount;
        static const GUID kWindows10 = {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
        for (std::size_t at = sizeof(DWORD); at + sizeof(GUID) <= needed && !windows10; ++at)
            windows10 = std::memcmp(buffer.data() + at, &kWindows10, sizeof(GUID)) == 0;
    }
    log.Record(windows10 && count == 5, "the manifest names the versions of Windows it supports, Vista to 10 and 11",
               std::to_string(count) + " named" + (windows10 ? "" : ", not Windows 10"));
    ReleaseActCtx(context);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellworth_file_tests.exe PROGRAM VERSION\n");
        return 2;
    }
    // Lines end as the scripts that read them expect, in LF alone.
    _setmode(_fileno(stdout), _O_BINARY);
    CheckLog log;
    CheckVersion(log, argv[1], argv[2]);
    CheckManifest(log, argv[1]);
    log.PrintSummary();
    return log.Failed() == 0 ? 0 : 1;
}
