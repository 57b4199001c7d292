#include "program_session.h"

#include "estimator.h"
#include "host/device/host_device.h"
#include "host/device_start.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "report.h"
#include "startup.h"

#include <memory>

namespace bench {

namespace {

void ZeroProgramState()
{
    g_minutesRunning = 0;
    g_highestLevel = 0;
    g_chargeRefreshes = 0;
    g_reportView = NULL;
    g_appInstance = NULL;
}

}  // namespace

ProgramSession::ProgramSession(BYTE acLineStatus, BYTE batteryLifePercent)
{
    host::ResetDevice();
    host::Device().SetClock(std::make_unique<host::VirtualClock>());
    auto reading = std::make_unique<host::FixedPowerReading>();
    reading->Set(acLineStatus, batteryLifePercent);
    power_ = reading.get();
    host::SetPowerSource(std::move(reading));
    instance_ = host::LoadModule(host::ProgramImage());
    ZeroProgramState();
}

ProgramSession::~ProgramSession()
{
    host::Device().SetEvents(nullptr);
    host::ResetDevice();
    host::SetPowerSource(nullptr);
    ZeroProgramState();
}

HWND ProgramSession::OpenMainWindow()
{
    if (!RegisterMainClass(instance_) || !CreateMainWindow(instance_, SW_SHOW))
        return NULL;
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return FindWindowW(u"pellworth", u"Pellworth 0.7");
}

int ProgramSession::RunWinMain(host::EventSource& events)
{
    host::Device().SetEvents(&events);
    int exitCode = WinMain(instance_, NULL, nullptr, SW_SHOW);
    host::Device().SetEvents(nullptr);
    return exitCode;
}

std::u16string ProgramSession::ReportText()
{
    if (!g_reportView)
        return {};
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(g_reportView)) + 1, u'\0');
    int length = GetWindowTextW(g_reportView, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return text;
}

}  // namespace bench
