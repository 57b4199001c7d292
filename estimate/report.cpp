#include "report.h"

#include <cstdarg>

HWND g_reportView = NULL;

void ClearReport()
{
    SetWindowTextW(g_reportView, TEXT(""));
}

void ReportFormat(LPCWSTR messageTemplate, ...)
{
    WCHAR piece[REPORT_PIECE_CHARS];
    va_list args;

    va_start(args, messageTemplate);
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, messageTemplate, 0, 0, piece,
                                  REPORT_PIECE_CHARS, &args);
    va_end(args);

    // A piece that failed or did not fit is left out: the buffer then holds
    // nothing worth showing.
    if (length == 0)
        return;
    ReportAppend(piece);
}

void ReportAppend(LPCWSTR text)
{
    // Typing or a moved caret must not decide where the piece goes: always
    // insert at the very end.
    int length = GetWindowTextLengthW(g_reportView);
    SendMessageW(g_reportView, EM_SETSEL, (WPARAM)length, (LPARAM)length);
    SendMessageW(g_reportView, EM_REPLACESEL, 0, (LPARAM)text);
}
