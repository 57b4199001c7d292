#include "host/controls/edit_control.h"

#include "host/windows/window_manager.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace host {

namespace {

// Each edit window's state, kept beside the window as a real control keeps it
// in its window's extra bytes.
class ModelTable {
public:
    // One or two edit windows: a look along them costs less than a tree's.
    EditModel* Find(HWND hwnd)
    {
        for (const Held& held : models_)
            if (held.hwnd == hwnd)
                return held.model.get();
        return nullptr;
    }
    void Add(HWND hwnd, std::unique_ptr<EditModel> model)
    {
        Remove(hwnd);
        models_.push_back(Held{hwnd, std::move(model)});
    }
    void Remove(HWND hwnd)
    {
        std::erase_if(models_, [hwnd](const Held& held) { return held.hwnd == hwnd; });
    }

private:
    struct Held {
        HWND hwnd;
        std::unique_ptr<EditModel> model;
    };
    std::vector<Held> models_;
};

ModelTable& Models()
{
    static ModelTable models;
    return models;
}

EditModel* ModelOf(HWND hwnd) { return Models().Find(hwnd); }

// Message parameters are the device's 32-bit INTs and UINTs: (WPARAM)-1 from a
// 64-bit host caller and 0xFFFFFFFF both mean -1.
std::intptr_t SignedParameter(ULONG_PTR value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

LRESULT CopyText(std::u16string_view text, WPARAM capacity, LPARAM buffer)
{
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    if (!out || capacity == 0)
        return 0;
    size_t count = std::min<size_t>(text.size(), capacity - 1);
    std::copy_n(text.data(), count, out);
    out[count] = 0;
    return static_cast<LRESULT>(count);
}

// EM_GETLINE: the buffer's first WORD holds its size; the line is copied
// without a terminating NUL.
LRESULT CopyLine(const EditModel& model, WPARAM line, LPARAM buffer)
{
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    auto index = SignedParameter(line);
    if (!out || index < 0 || static_cast<size_t>(index) >= model.LineCount())
        return 0;
    const EditLine& chosen = model.Lines()[static_cast<size_t>(index)];
    size_t count = std::min<size_t>(chosen.length, static_cast<WORD>(out[0]));
    std::copy_n(model.Text().data() + chosen.start, count, out);
    return static_cast<LRESULT>(count);
}

LRESULT Selection(const EditModel& model, WPARAM startOut, LPARAM endOut)
{
    auto start = static_cast<DWORD>(model.SelectionStart());
    auto end = static_cast<DWORD>(model.SelectionEnd());
    if (auto* out = reinterpret_cast<DWORD*>(startOut))
        *out = start;
    if (auto* out = reinterpret_cast<DWORD*>(endOut))
        *out = end;
    // Two positions do not fit in one 32-bit result past 65535.
    if (start > 0xFFFF || end > 0xFFFF)
        return -1;
    return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(start, end)));
}

void SetReadOnly(HWND hwnd, EditModel& model, bool readOnly)
{
    model.SetReadOnly(readOnly);
    // The style shows it too, as GetWindowLong(GWL_STYLE) reports on the device.
    if (Window* window = Windows().Find(hwnd)) {
        if (readOnly)
            window->style |= ES_READONLY;
        else
            window->style &= ~static_cast<DWORD>(ES_READONLY);
    }
}

LRESULT Handle(HWND hwnd, EditModel& model, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
        model.SetText(ViewOf(reinterpret_cast<LPCWSTR>(lParam)));
        return TRUE;
    case WM_GETTEXT:
        return CopyText(model.WindowText(), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(model.WindowTextLength());
    case EM_GETSEL:
        return Selection(model, wParam, lParam);
    case EM_SETSEL:
        model.SetSelection(SignedParameter(wParam), SignedParameter(static_cast<ULONG_PTR>(lParam)));
        return 0;
    case EM_REPLACESEL:
        model.ReplaceSelection(ViewOf(reinterpret_cast<LPCWSTR>(lParam)), wParam != 0);
        return 0;
    case EM_CANUNDO:
        return model.CanUndo() ? TRUE : FALSE;
    case EM_UNDO:
        return model.Undo() ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        model.EmptyUndo();
        return 0;
    case EM_FMTLINES:
        model.SetFormatLines(wParam != 0);
        return wParam != 0 ? TRUE : FALSE;
    case EM_LIMITTEXT:
        model.SetLimit(static_cast<uint32_t>(wParam));
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(model.Limit());
    case EM_GETMODIFY:
        return model.Modified() ? TRUE : FALSE;
    case EM_SETMODIFY:
        model.SetModified(wParam != 0);
        return 0;
    case EM_SETREADONLY:
        SetReadOnly(hwnd, model, wParam != 0);
        return TRUE;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(model.LineCount());
    case EM_LINEINDEX:
        return static_cast<LRESULT>(model.LineIndex(SignedParameter(wParam)));
    case EM_LINELENGTH:
        return static_cast<LRESULT>(model.LineLength(SignedParameter(wParam)));
    case EM_LINEFROMCHAR:
        return static_cast<LRESULT>(model.LineFromChar(SignedParameter(wParam)));
    case EM_GETLINE:
        return CopyLine(model, wParam, lParam);
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(model.FirstVisibleLine());
    case EM_SCROLLCARET:
        model.ScrollCaret();
        return TRUE;
    case EM_GETRECT:
        if (auto* rect = reinterpret_cast<RECT*>(lParam))
            *rect = RECT{0, 0, model.TextWidth(), model.Rows()};
        return 0;
    case WM_CHAR:
        model.TypeChar(static_cast<char16_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        model.PressKey(static_cast<UINT>(wParam));
        return 0;
    case WM_SETFOCUS:
        model.SetFocused(true);
        return 0;
    case WM_KILLFOCUS:
        model.SetFocused(false);
        return 0;
    case WM_SIZE:
        model.Resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (!create)
            return FALSE;
        auto model = std::make_unique<EditModel>(static_cast<DWORD>(create->style), create->cx, create->cy);
        if (create->lpszName && !IS_INTRESOURCE(create->lpszName))
            model->SetText(create->lpszName);
        Models().Add(hwnd, std::move(model));
        return TRUE;
    }
    if (message == WM_NCDESTROY) {
        Models().Remove(hwnd);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    ModelTable& models = Models();
    EditModel* model = models.Find(hwnd);
    if (!model)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const uint64_t before = model->ChangeCount();
    LRESULT result = Handle(hwnd, *model, message, wParam, lParam);
    // The message may have destroyed the window and its model with it.
    model = models.Find(hwnd);
    // A window already waiting for the program's painting is not asked
    // again (a report written piece by piece changes it at every piece);
    // the screen's painters are told of each change all the same.
    if (model && model->ChangeCount() != before) {
        Window* window = Windows().Find(hwnd);
        if (!window || !window->needsPaint)
            InvalidateRect(hwnd, NULL, FALSE);
        else
            window->invalidations++;
    }
    return result;
}

const EditModel* FindEditModel(HWND hwnd) { return ModelOf(hwnd); }

}  // namespace host
