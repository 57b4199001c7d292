/*
 * Drives the program through its own window functions, either step by step or whole through
 * WinMain, and reads the report back through the global g_reportView, so ReportText needs no
 * session object.
 */
#include "program_session.h"

#include "estimator.h"
#include "host/base/phone.h"
#include "report.h"
#include "startup.h"

namespace bench {

ProgramSession::ProgramSession(BYTE acLineStatus, BYTE batteryLifePercent)
    : program_(support::ProgramStart{.virtualClock = true, .acLineStatus = acLineStatus,
                                     .batteryLifePercent = batteryLifePercent, .screen = std::nullopt})
{
}

HWND ProgramSession::OpenMainWindow()
{
    if (!RegisterMainClass(Instance()) || !CreateMainWindow(Instance(), SW_SHOW))
        return NULL;
    MSG message;
    // PeekMessageW returns at once on an empty queue, so this loop ends where GetMessageW would
    // wait.
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return FindWindowW(u"pellworth", u"Pellworth 0.7");
}

int ProgramSession::RunWinMain(host::EventSource& events)
{
    host::Phone().SetEvents(&events);
    int exitCode = WinMain(Instance(), NULL, nullptr, SW_SHOW);
    // The phone holds only a pointer to the caller's events, so it is cleared before they can go
    // away.
    host::Phone().SetEvents(nullptr);
    return exitCode;
}

std::u16string ProgramSession::ReportText()
{
    if (!g_reportView)
        return {};
    // One extra unit for the terminator: 5 characters need a buffer of 6, and the resize to the
    // returned 5 drops it.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(g_reportView)) + 1, u'\0');
    int length = GetWindowTextW(g_reportView, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return text;
}

}  // namespace bench
