#include "startup.h"

#include "main_window.h"
#include "program_version.h"

// Together these identify a running copy of the program.
static const WCHAR c_mainClassName[] = TEXT("pellworth");
static const WCHAR c_mainTitle[] = PELLWORTH_MAIN_TITLE;

HINSTANCE g_appInstance = NULL;

// If a copy is already running, hands over to it and says so.
static BOOL BringRunningCopyToFront()
{
    HWND running = FindWindowW(c_mainClassName, c_mainTitle);
    if (!running)
        return FALSE;
    // The low bit asks the shell to restore the copy's last active window too.
    SetForegroundWindow((HWND)((ULONG_PTR)running | 1));
    return TRUE;
}

ATOM RegisterMainClass(HINSTANCE hInstance)
{
    WNDCLASSW wc;

    InitCommonControls();
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = NULL;
    wc.hCursor = NULL;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = c_mainClassName;
    return RegisterClassW(&wc);
}

BOOL CreateMainWindow(HINSTANCE hInstance, int nShowCmd)
{
    // The window's creation reads the instance handle, so it is kept first.
    g_appInstance = hInstance;
    HWND hWnd = CreateWindowExW(0, c_mainClassName, c_mainTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
    if (!hWnd)
        return FALSE;
    ShowWindow(hWnd, nShowCmd);
    UpdateWindow(hWnd);
    return TRUE;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPWSTR /*lpCmdLine*/, int nShowCmd)
{
    MSG msg;

    if (BringRunningCopyToFront())
        return 0;
    if (!RegisterMainClass(hInstance))
        return 0;
    if (!CreateMainWindow(hInstance, nShowCmd))
        return 0;

    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}
