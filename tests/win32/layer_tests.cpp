// Checks of the desktop layer in its own process, against the system it runs
// on: the records' sizes at this build's word size, the device's LoadStringW
// form, the power record, the soft-key bar, the odd foreground handle and the
// program's order around the default handling of activation. Each failure
// prints the values it saw.
#include "check_log.h"
#include "desktop_services.h"
#include "json_string.h"
#include "window_capture.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <cwchar>
#include <string>

namespace {

// wmain runs the check groups one after another against a single CheckLog, whose count of failures
// decides the exit status. The bar checks make an owner with MakeOwner, fill a record with Request
// and hand it to SHCreateMenuBar; OwnerProc leaves each command in g_lastCommand, where GoodBar
// reads it after a click. The focus checks steer ActivatedProc through two globals, which must be
// set before the window is activated. The windows are real ones on the desktop, and the last two
// groups move the foreground between them. The ids here name bar records looked up in this
// program's own module.
constexpr UINT kGoodBar = 1001, kThreeKeys = 1002, kImageKey = 1003, kShortRecord = 1004, kNoRecord = 1005;
// These must match the ids in the kGoodBar record: GoodBar finds the keys by them and expects the
// left one back in WM_COMMAND.
constexpr WORD kLeftCommand = 103, kRightCommand = 104;

// A null name gives the running executable, so strings, bar records and window classes all belong
// to the test program itself.
HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// Widening to unsigned long long makes %llx right at both word sizes. The longest result, "0x"
// with 16 digits and the NUL, takes 19 of the 32 characters.
std::string Hex(std::uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

void LoadStringForms(CheckLog& log)
{
    // Windows stores strings in blocks of 16, numbered id / 16 + 1. Ids 1 to 4 fall in block 1, so
    // 4 tests a gap in a block that exists; 17 falls in block 2, and 40000 in block 2501. The
    // \x0005 in entry 2's expected text is entry 3's length: the four letters of "Next" and its
    // stored NUL.
    struct Case {
        UINT id;
        const wchar_t* text;  // null: no such string
    };
    // An entry without its own "\0" reads on into the next one's length word
    // and text, as the device's table does.
    const Case cases[] = {{1, L"Refresh"},      {2, L"NoTerminator\x0005Next"}, {3, L"Next"},
                          {17, L"Second block"}, {4, nullptr},                   {40000, nullptr}};
    for (const Case& c : cases) {
        // Clearing the error keeps an old code from passing for this call's. It is read back at
        // once, before the string building below can change it.
        SetLastError(0);
        const int result = DeviceLoadStringW(Module(), c.id, nullptr, 0);
        const DWORD error = GetLastError();
        // The address comes back as an int, so it is usable only if it fits in 31 bits, on a
        // 64-bit build too. Zero or a negative result is not an address: the checks below test
        // result > 0 before they read the text.
        const auto* text = reinterpret_cast<const wchar_t*>(static_cast<INT_PTR>(result));
        const std::string name = "LoadStringW(module, " + std::to_string(c.id) + ", NULL, 0)";
        if (!c.text) {
            log.Record(result == 0 && error == ERROR_RESOURCE_NAME_NOT_FOUND, name + " finds nothing",
                       "result " + std::to_string(result) + ", error " + std::to_string(error));
            continue;
        }
        log.Record(result > 0 && std::wcscmp(text, c.text) == 0,
                   name + " points to the NUL-terminated " + EncodeJsonString(c.text),
                   "result " + Hex(static_cast<std::uintptr_t>(static_cast<unsigned>(result))) +
                       (result > 0 ? ", text " + EncodeJsonString(text) : std::string()));
        // The checks that follow read through the pointer, so a failed load must stop here.
        if (result <= 0)
            continue;
        // The length word before the entry, as on the device.
        const wchar_t* image = nullptr;
        // Given size 0, LoadStringW writes a pointer to the stored entry into the buffer argument
        // and returns the entry's length, hence the cast. Entry 1 gives 8, counting its stored
        // NUL; entry 2, which has none, gives 12.
        const int imageLength = LoadStringW(Module(), c.id, reinterpret_cast<LPWSTR>(&image), 0);
        log.Record(text[-1] == imageLength, name + " keeps the entry's length word",
                   "word " + std::to_string(text[-1]) + ", image length " + std::to_string(imageLength));
        // The protection belongs to the page that holds the text. It is compared for equality, so
        // a writable or executable page fails.
        MEMORY_BASIC_INFORMATION region{};
        VirtualQuery(text, &region, sizeof region);
        log.Record(region.Protect == PAGE_READONLY, name + " points to read-only memory",
                   "protection " + Hex(region.Protect));
    }

    // Every other form is the system's own.
    wchar_t buffer[5] = {};
    // Five characters leave room for four letters and the NUL, so "Refresh" becomes "Refr" and the
    // result is 4.
    const int copied = DeviceLoadStringW(Module(), 1, buffer, 5);
    log.Record(copied == 4 && std::wstring(buffer) == L"Refr", "LoadStringW with a short buffer copies and truncates",
               std::to_string(copied) + " " + EncodeJsonString(buffer));
    const wchar_t* pointer = nullptr;
    // The pointer leads into the resource itself, where a NUL is not a given, so the text is
    // compared by its 7 letters; the eighth unit counted is the stored NUL.
    const int length = DeviceLoadStringW(Module(), 1, reinterpret_cast<LPWSTR>(&pointer), 0);
    log.Record(length == 8 && pointer && std::wcsncmp(pointer, L"Refresh", 7) == 0,
               "LoadStringW with size 0 stores the pointer and returns the length counting the stored NUL",
               "length " + std::to_string(length));
}

// The records the program hands the device, at this build's word size: the
// 32-bit build has the phone's widths.
void RecordSizes(CheckLog& log)
{
    const std::size_t pointer = sizeof(void*), request = sizeof(SHMENUBARINFO);
    // Nine 4-byte fields make 36. In a 64-bit build the three handles add 12 bytes and alignment
    // adds 8, after cbSize and at the end, which makes 56.
    const std::size_t want = pointer == 4 ? 36 : 56;
    log.Record(request == want && sizeof(WPARAM) == pointer && sizeof(LPARAM) == pointer && sizeof(HWND) == pointer,
               "SHMENUBARINFO is " + std::to_string(want) + " bytes with " + std::to_string(pointer * 8) +
                   "-bit handles, WPARAM and LPARAM" + (pointer == 4 ? ", as on the device" : ""),
               std::to_string(request) + " bytes, WPARAM " + std::to_string(sizeof(WPARAM)) + ", LPARAM " +
                   std::to_string(sizeof(LPARAM)));
    // The record holds no pointers, so its size is the same in both builds: eight single bytes and
    // four DWORDs, 8 + 16 = 24.
    log.Record(sizeof(SYSTEM_POWER_STATUS_EX) == 24, "SYSTEM_POWER_STATUS_EX is the device's 24 bytes",
               std::to_string(sizeof(SYSTEM_POWER_STATUS_EX)) + " bytes");
}

void PowerRecord(CheckLog& log)
{
    SYSTEM_POWER_STATUS desktop{};
    GetSystemPowerStatus(&desktop);
    SYSTEM_POWER_STATUS_EX record;
    // The filler exposes any field the call leaves unwritten: a skipped reserved byte would read
    // 165, not 0.
    std::memset(&record, 0xA5, sizeof record);
    const BOOL read = GetSystemPowerStatusEx(&record, TRUE);
    log.Record(read && record.ACLineStatus == desktop.ACLineStatus && record.BatteryFlag == desktop.BatteryFlag &&
                   record.BatteryLifePercent == desktop.BatteryLifePercent &&
                   record.BatteryLifeTime == desktop.BatteryLifeTime &&
                   record.BatteryFullLifeTime == desktop.BatteryFullLifeTime,
               "GetSystemPowerStatusEx carries the system's reading",
               "AC " + std::to_string(record.ACLineStatus) + "/" + std::to_string(desktop.ACLineStatus) + ", level " +
                   std::to_string(record.BatteryLifePercent) + "/" + std::to_string(desktop.BatteryLifePercent));
    log.Record(record.Reserved1 == 0 && record.Reserved2 == 0 && record.Reserved3 == 0 &&
                   record.BackupBatteryFlag == BATTERY_FLAG_UNKNOWN &&
                   record.BackupBatteryLifePercent == BATTERY_PERCENTAGE_UNKNOWN &&
                   record.BackupBatteryLifeTime == BATTERY_LIFE_UNKNOWN &&
                   record.BackupBatteryFullLifeTime == BATTERY_LIFE_UNKNOWN,
               "GetSystemPowerStatusEx fills the rest of the record: reserved 0, no backup battery",
               "reserved " + std::to_string(record.Reserved1) + "," + std::to_string(record.Reserved2) + "," +
                   std::to_string(record.Reserved3) + ", backup flag " + std::to_string(record.BackupBatteryFlag));
    SetLastError(0);
    const BOOL none = GetSystemPowerStatusEx(nullptr, TRUE);
    log.Record(!none && GetLastError() == ERROR_INVALID_PARAMETER, "GetSystemPowerStatusEx(NULL) fails with 87",
               "error " + std::to_string(GetLastError()));
}

// An owner window that remembers the last command it got.
WPARAM g_lastCommand = 0;

// The whole wParam is kept, notification code included. Callers set g_lastCommand to 0 before a
// click, so 0 afterwards means that no command came.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_lastCommand = wParam;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeOwner()
{
    // The class is registered on the first call only, since a second registration under the same
    // name would fail. This lets a check hold two owners at once. The caller destroys the window.
    static const bool registered = [] {
        WNDCLASSW owner{};
        owner.lpfnWndProc = OwnerProc;
        owner.hInstance = Module();
        owner.lpszClassName = L"LayerTestOwner";
        return RegisterClassW(&owner) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExW(0, L"LayerTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                           nullptr, nullptr, Module(), nullptr);
}

// Zeroing the record leaves nBmpId and cBmpImages at 0, which SHCreateMenuBar must see to accept
// it, and hwndMB null, so that a handle found there later was put there by the call.
SHMENUBARINFO Request(HWND owner, UINT record, DWORD flags = 0)
{
    SHMENUBARINFO request{};
    request.cbSize = sizeof request;
    request.hwndParent = owner;
    request.dwFlags = flags;
    request.nToolBarId = record;
    request.hInstRes = Module();
    return request;
}

// Each request departs from a good one in a single respect, so the error it gets can be put down
// to that.
void RefusedBars(CheckLog& log)
{
    HWND owner = MakeOwner();
    struct Case {
        const char* name;
        SHMENUBARINFO request;
        DWORD error;
    };
    SHMENUBARINFO wrongSize = Request(owner, kGoodBar);
    wrongSize.cbSize = sizeof wrongSize - 4;
    SHMENUBARINFO bitmap = Request(owner, kGoodBar), images = Request(owner, kGoodBar);
    bitmap.nBmpId = 201;
    images.cBmpImages = 2;
    const Case cases[] = {
        {"a wrong cbSize", wrongSize, ERROR_INVALID_PARAMETER},
        {"no owner", Request(nullptr, kGoodBar), ERROR_INVALID_PARAMETER},
        {"a missing record", Request(owner, kNoRecord), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"three keys", Request(owner, kThreeKeys), ERROR_INVALID_PARAMETER},
        {"a key with an image", Request(owner, kImageKey), ERROR_INVALID_PARAMETER},
        {"a record shorter than its count", Request(owner, kShortRecord), ERROR_INVALID_PARAMETER},
        {"a bitmap (nBmpId not 0), as a Smartphone does", bitmap, ERROR_INVALID_PARAMETER},
        {"images (cBmpImages not 0), as a Smartphone does", images, ERROR_INVALID_PARAMETER},
    };
    // Each case is copied because SHCreateMenuBar takes a record it can write to and the table is
    // const. The copy's hwndMB must still be null after a refusal.
    for (Case c : cases) {
        SetLastError(0);
        const BOOL made = SHCreateMenuBar(&c.request);
        const DWORD error = GetLastError();
        log.Record(!made && error == c.error && !c.request.hwndMB,
                   std::string("SHCreateMenuBar refuses ") + c.name + " (error " + std::to_string(c.error) + ")",
                   "result " + std::to_string(made) + ", error " + std::to_string(error));
    }
    DestroyWindow(owner);
}

void GoodBar(CheckLog& log)
{
    HWND owner = MakeOwner();
    RECT before{}, after{}, client{}, bar{};
    // Measured before the bar exists, to show afterwards that the bar covers the client area
    // without shrinking it.
    GetClientRect(owner, &before);
    SHMENUBARINFO request = Request(owner, kGoodBar);
    const BOOL made = SHCreateMenuBar(&request);
    if (!log.Record(made && IsWindow(request.hwndMB), "SHCreateMenuBar makes the bar of a two-key record",
                    "result " + std::to_string(made) + ", error " + std::to_string(GetLastError())))
        return;
    GetClientRect(owner, &after);
    GetWindowRect(request.hwndMB, &bar);
    // The client rectangle starts at 0,0 of the owner and the bar's is in screen coordinates, so a
    // copy is mapped to the screen, as two points, before the edges are compared. The unmapped one
    // still serves for the size.
    client = after;
    MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const LONG barHeight = bar.bottom - bar.top;
    log.Record(barHeight > 0 && after.bottom == before.bottom && after.right == before.right &&
                   bar.bottom == client.bottom && bar.left == client.left && bar.right == client.right,
               "the bar lies over the bottom of the owner's client area, which keeps its size",
               "client height " + std::to_string(before.bottom) + " -> " + std::to_string(after.bottom) +
                   ", bar height " + std::to_string(barHeight) + ", bar top " + std::to_string(bar.top) +
                   ", client bottom " + std::to_string(client.bottom));

    // The keys are child windows of the bar with their command ids as control ids, which is why
    // GetDlgItem finds them.
    HWND left = GetDlgItem(request.hwndMB, kLeftCommand);
    HWND right = GetDlgItem(request.hwndMB, kRightCommand);
    wchar_t leftLabel[32] = {}, rightLabel[32] = {};
    GetWindowTextW(left, leftLabel, 32);
    GetWindowTextW(right, rightLabel, 32);
    // "NoTerminator" is the text of string 2, which has no NUL of its own; as a label it must end
    // after its 12 letters and not run on into the next entry.
    log.Record(left && right && std::wstring(leftLabel) == L"Refresh" && std::wstring(rightLabel) == L"NoTerminator" &&
                   IsWindowEnabled(left) && !IsWindowEnabled(right),
               "the keys carry their labels and states",
               "labels " + EncodeJsonString(leftLabel) + " " + EncodeJsonString(rightLabel));

    // What the bar draws: more than one colour, and the left key's label
    // stands out from the key's face.
    const std::optional<WindowPicture> picture = CaptureWindow(request.hwndMB);
    if (log.Record(picture.has_value() && left, "the bar can be captured (PrintWindow)")) {
        RECT key{};
        GetWindowRect(left, &key);
        // Moves the key from screen coordinates to the bar's own: with the bar's top at 300, a key
        // top of 302 becomes 2. This relies on the bar not having moved since its rectangle was
        // read.
        OffsetRect(&key, -bar.left, -bar.top);
        const KeyContrast contrast = ExamineKey(*picture, key);
        log.Record(contrast.colours > 1 && contrast.differing >= 10,
                   "the bar is drawn in more than one colour, the left key's label apart from its face",
                   std::to_string(contrast.colours) + " colour(s); " + std::to_string(contrast.differing) + " of " +
                       std::to_string(contrast.examined) + " pixels of the key's middle differ from its face " +
                       Hex(contrast.face));
    }

    g_lastCommand = 0;
    // SendMessageW returns only after the click is handled, so the command can be checked at once
    // without a message loop. The expected wParam is 0x67: id 103 in the low word and notification
    // code 0 in the high word.
    SendMessageW(left, BM_CLICK, 0, 0);
    log.Record(g_lastCommand == MAKEWPARAM(kLeftCommand, 0), "a key sends WM_COMMAND with its id to the owner",
               "wParam " + Hex(g_lastCommand));
    g_lastCommand = 0;
    // The owner is disabled only for this click and enabled again before the remaining steps use
    // it.
    EnableWindow(owner, FALSE);
    SendMessageW(left, BM_CLICK, 0, 0);
    EnableWindow(owner, TRUE);
    log.Record(g_lastCommand == 0, "a disabled owner gets no command", "wParam " + Hex(g_lastCommand));

    // The bar follows its owner.
    MoveWindow(owner, 50, 60, 300, 200, TRUE);
    // No message loop runs here, so the bar must have followed by the time MoveWindow returns.
    // Both rectangles are read afresh, since the earlier ones describe the old position.
    GetClientRect(owner, &client);
    MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&client), 2);
    GetWindowRect(request.hwndMB, &bar);
    log.Record(bar.bottom == client.bottom && bar.left == client.left && bar.right == client.right,
               "the bar moves and resizes with its owner",
               "bar (" + std::to_string(bar.left) + "," + std::to_string(bar.top) + ")-" + std::to_string(bar.right) +
                   ", client bottom " + std::to_string(client.bottom));

    HWND barWindow = request.hwndMB;
    DestroyWindow(owner);
    log.Record(!IsWindow(barWindow), "the bar goes with its owner");

    // RefusedBars shows that this same id fails without the flag, so success here means that the
    // missing record was not needed.
    HWND emptyOwner = MakeOwner();
    SHMENUBARINFO empty = Request(emptyOwner, kNoRecord, SHCMBF_EMPTYBAR);
    const BOOL emptyMade = SHCreateMenuBar(&empty);
    log.Record(emptyMade && IsWindow(empty.hwndMB) && !GetWindow(empty.hwndMB, GW_CHILD),
               "SHCMBF_EMPTYBAR makes a bar with no keys and reads no record", "result " + std::to_string(emptyMade));
    DestroyWindow(emptyOwner);
}

void OddForegroundHandle(CheckLog& log)
{
    HWND owner = MakeOwner();
    HWND other = MakeOwner();
    // Another window goes to the front first; otherwise the owner might already be there and the
    // next check would prove nothing.
    SetForegroundWindow(other);
    // Sets the handle's lowest bit: 0x20456, for example, is passed as 0x20457. The call has to
    // drop the bit again to reach the real window.
    const BOOL brought = DeviceSetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(owner) | 1));
    log.Record(brought && GetForegroundWindow() == owner, "SetForegroundWindow(hwnd | 1) brings hwnd to the front",
               "result " + std::to_string(brought));
    DestroyWindow(owner);
    SetLastError(0);
    // The owner is destroyed by now, and its old handle serves only as a number that no longer
    // names a window.
    const BOOL gone = DeviceSetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(owner) | 1));
    log.Record(!gone && GetLastError() == ERROR_INVALID_WINDOW_HANDLE && GetForegroundWindow() != reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(owner) | 1),
               "SetForegroundWindow(destroyed | 1) fails with 1400 and leaves no odd foreground handle",
               "result " + std::to_string(gone) + ", error " + std::to_string(GetLastError()));
    DestroyWindow(other);
}

// A window that puts the focus on its child when it is activated (if asked
// to), before the system's default handling or, as the program does, after it.
HWND g_focusOnActivate = nullptr;
// Read only while g_focusOnActivate is set: true sets the focus after the default handling, false
// before it.
bool g_focusAfterDefault = true;

// A zero wParam means deactivation and goes straight to the default handling, as does every
// message while no child is set. Otherwise the focus is set on one side of the default call, whose
// result is returned either way.
LRESULT CALLBACK ActivatedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_ACTIVATE || wParam == 0 || !g_focusOnActivate)
        return DefWindowProcW(window, message, wParam, lParam);
    if (!g_focusAfterDefault)
        SetFocus(g_focusOnActivate);
    const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
    if (g_focusAfterDefault)
        SetFocus(g_focusOnActivate);
    return result;
}

// The system's own DefWindowProcW "sets the keyboard focus to the window"
// being activated (WM_ACTIVATE: learn.microsoft.com/en-us/previous-versions/
// windows/embedded/ms914105(v=msdn.10), the same words on the desktop), so
// only the focus set after it stays on the child.
void ActivationAndTheFocus(CheckLog& log)
{
    WNDCLASSW activated{};
    activated.lpfnWndProc = ActivatedProc;
    activated.hInstance = Module();
    activated.lpszClassName = L"LayerTestActivated";
    RegisterClassW(&activated);
    HWND window = CreateWindowExW(0, L"LayerTestActivated", L"activated", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                  300, 200, nullptr, nullptr, Module(), nullptr);
    HWND child = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, window, nullptr, Module(),
                                 nullptr);
    HWND other = MakeOwner();
    auto name = [&](HWND focus) {
        return std::string(focus == child ? "the child" : focus == window ? "the window" : "another window");
    };
    struct Case {
        const char* name;
        HWND focusOnActivate;
        bool afterDefault;
        HWND want;
    };
    const Case cases[] = {
        {"the focus set after the default activation stays on the child", child, true, child},
        {"the default activation takes the focus from a child set before it", child, false, window},
        {"the default activation gives the focus to the window", nullptr, true, window},
    };
    // The globals are set first because ActivatedProc runs during SetForegroundWindow. Going to
    // the other window and back makes each case a fresh activation; a window already in front
    // would get no WM_ACTIVATE, and the focus would be left over from the case before.
    for (const Case& c : cases) {
        g_focusOnActivate = c.focusOnActivate;
        g_focusAfterDefault = c.afterDefault;
        SetForegroundWindow(other);
        SetForegroundWindow(window);
        // GetFocus reports the focus of the calling thread, which suffices because this thread
        // made all the windows.
        const HWND focus = GetFocus();
        log.Record(GetForegroundWindow() == window && focus == c.want, c.name,
                   "focus on " + name(focus) + ", want " + name(c.want));
    }
    // Destroying the other window can activate this one again; with the child cleared,
    // ActivatedProc then leaves the focus to the default handling.
    g_focusOnActivate = nullptr;
    DestroyWindow(other);
    DestroyWindow(window);
}

}  // namespace

int wmain()
{
    // In text mode the runtime would write each line feed as a carriage return and a line feed.
    // The mode is set before the first check prints.
    _setmode(_fileno(stdout), _O_BINARY);
    CheckLog log;
    RecordSizes(log);
    LoadStringForms(log);
    PowerRecord(log);
    RefusedBars(log);
    GoodBar(log);
    OddForegroundHandle(log);
    ActivationAndTheFocus(log);
    log.PrintSummary();
    return log.Failed() == 0 ? 0 : 1;
}
