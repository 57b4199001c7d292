#include "main_window.h"

#include "estimator.h"
#include "report.h"
#include "resource.h"
#include "startup.h"

// One tick a minute drives the running time and the regular refresh.
#define MINUTE_MS 60000

// A multi-line view that wraps long lines and scrolls to keep the caret in sight.
#define REPORT_VIEW_STYLE (WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE)

LPCWSTR LoadResString(UINT id)
{
    // With no buffer the device hands back a pointer into the string table.
    return (LPCWSTR)(INT_PTR)LoadStringW(g_appInstance, id, NULL, 0);
}

// Puts up the soft-key bar and the report view; on failure tells the user
// and closes.
static void CreateMainWindowContents(HWND hWnd)
{
    SHMENUBARINFO mbi = {};
    RECT rc;

    SetTimer(hWnd, IDT_MINUTE, MINUTE_MS, NULL);

    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = hWnd;
    mbi.dwFlags = 0;
    mbi.nToolBarId = IDR_MENUBAR;
    mbi.hInstRes = g_appInstance;
    if (SHCreateMenuBar(&mbi)) {
        // Measured now that the bar has its place on the screen.
        GetClientRect(hWnd, &rc);
        g_reportView = CreateWindowExW(0, TEXT("edit"), NULL, REPORT_VIEW_STYLE, rc.left, rc.top, rc.right,
                                       rc.bottom, hWnd, (HMENU)(UINT_PTR)IDC_REPORT, g_appInstance, NULL);
    }

    if (g_reportView) {
        ShowWindow(g_reportView, SW_SHOW);
        UpdateWindow(g_reportView);
        // Posted, so the first report is written once the message loop runs.
        PostMessageW(hWnd, WM_COMMAND, IDM_REFRESH, 0);
    } else {
        MessageBoxW(hWnd, LoadResString(IDS_ERR_TEXT), LoadResString(IDS_ERR_CAPTION), MB_ICONERROR);
        PostMessageW(hWnd, WM_CLOSE, 0, 0);
    }
}

static void RefreshOnRequest()
{
    RefreshEstimate();
    SetFocus(g_reportView);
}

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        CreateMainWindowContents(hWnd);
        return 1;

    case WM_TIMER:
        // Counted as the device counts, wrapping past the 32-bit range.
        g_minutesRunning = (LONG)((ULONG)g_minutesRunning + 1);
        RefreshEstimate();
        return 1;

    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_REFRESH:
            RefreshOnRequest();
            return 1;
        case IDM_RIGHTKEY:
            // The right soft key is blank and does nothing.
            return 1;
        }
        break;

    case WM_ACTIVATE: {
        // The default handling gives the window itself the focus; the view
        // takes it back afterwards, so keys typed after a switch back, or
        // after a second start brought this copy forward, reach the view.
        LRESULT result = DefWindowProcW(hWnd, message, wParam, lParam);
        if (wParam != 0)
            SetFocus(g_reportView);
        return result;
    }

    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 1;

    case WM_DESTROY:
        PostQuitMessage(0);
        return 1;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
