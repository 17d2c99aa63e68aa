/*
 * Implements two window classes, a message label and a percent progress bar, and the drawing of
 * owner-drawn bitmap push buttons. Each window keeps heap state behind GWLP_USERDATA, created at
 * WM_NCCREATE and freed at WM_NCDESTROY, and the free functions below reach it through the window
 * handle, doing nothing for a null one. RegisterControlClasses has to run before any window of
 * these classes is created. The bar holds its figures in a PercentBar and repaints on a position
 * change only when its pixel width changes.
 */
#include "win32/Controls.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "ops/PercentBar.h"
#include "win32/DialogTemplateBuilder.h"
#include "win32/WideText.h"

namespace {

// What each of the two classes keeps per window, behind GWLP_USERDATA.
struct LabelState {
  // Null until WM_SETFONT arrives; painting then leaves the DC's own font selected.
  HFONT font = nullptr;  // the dialog's, handed over with WM_SETFONT
  std::wstring text;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(0, 255, 0);
};

struct BarState {
  HFONT font = nullptr;
  PercentBar figures;
  // -1 means no width to compare against, so the next SetProgressPos repaints whatever width it
  // computes.
  int32_t lastBarWidth = -1;
};

template <typename State>
State* StateOf(HWND window) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Creates the window's state at WM_NCCREATE and frees it at WM_NCDESTROY.
template <typename State>
bool ManageState(HWND window, UINT message) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new State()));
  } else if (message == WM_NCDESTROY) {
    delete StateOf<State>(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  // Messages before WM_NCCREATE or after WM_NCDESTROY find no state and go straight to
  // DefWindowProcW; WM_NCCREATE itself returns true and still falls through to DefWindowProcW at
  // the end of each procedure.
  return StateOf<State>(window) != nullptr;
}

// Draws with the dialog's font, which the dialog hands to each control.
HFONT SelectWindowFont(HWND window, HDC dc) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  // Returns the font it replaced so the caller can restore it; null when no font was set, and then
  // nothing is selected.
  return font != nullptr ? static_cast<HFONT>(SelectObject(dc, font)) : nullptr;
}

// WM_SETFONT and WM_GETFONT, as the predefined controls answer them.
template <typename State>
std::optional<LRESULT> HandleFont(HWND window, State& state, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
  if (message == WM_SETFONT) {
    state.font = reinterpret_cast<HFONT>(wParam);
    // A nonzero low word of lParam asks for a redraw now; otherwise the new font shows at the next
    // paint.
    if (LOWORD(lParam) != 0) {
      InvalidateRect(window, nullptr, TRUE);
    }
    return 0;
  }
  if (message == WM_GETFONT) {
    return reinterpret_cast<LRESULT>(state.font);
  }
  return std::nullopt;
}

LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!ManageState<LabelState>(window, message)) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  LabelState& state = *StateOf<LabelState>(window);
  if (const auto handled = HandleFont(window, state, message, wParam, lParam)) {
    return *handled;
  }
  if (message == WM_CREATE) {
    // Until the first message, the label shows its caption ("Message").
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    state.text = create->lpszName != nullptr ? create->lpszName : L"";
  } else if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    HBRUSH background = CreateSolidBrush(state.bkColor);
    FillRect(dc, &area, background);
    DeleteObject(background);
    HFONT previous = SelectWindowFont(window, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, state.textColor);
    // Inset by two pixels and cut on both sides when too long.
    InflateRect(&area, -2, -2);
    // DT_NOPREFIX keeps an ampersand in the message as a literal character instead of a mnemonic
    // underline.
    DrawTextW(dc, state.text.c_str(), -1, &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (previous != nullptr) {
      SelectObject(dc, previous);
    }
    EndPaint(window, &paint);
    return 0;
  } else if (message == WM_GETTEXT || message == WM_GETTEXTLENGTH) {
    // What a screen reader or a test reads is the message shown.
    if (message == WM_GETTEXTLENGTH) {
      return static_cast<LRESULT>(state.text.size());
    }
    // wParam is the buffer size in characters, terminator included: room 4 with text "Ready"
    // copies "Rea", puts the terminator at index 3 and returns 3.
    const size_t room = static_cast<size_t>(wParam);
    if (room == 0) {
      return 0;
    }
    const size_t count = std::min(room - 1, state.text.size());
    std::copy_n(state.text.c_str(), count, reinterpret_cast<wchar_t*>(lParam));
    reinterpret_cast<wchar_t*>(lParam)[count] = 0;
    return static_cast<LRESULT>(count);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void PaintBar(HWND window, const BarState& state, HDC target) {
  RECT area;
  GetClientRect(window, &area);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // Drawn off screen and copied in one go, so the bar never flickers while
  // the procedures step it many times a second.
  HDC dc = CreateCompatibleDC(target);
  // Each side is at least one pixel so a collapsed control still gets a bitmap; BitBlt copies the
  // true size.
  HBITMAP frame = CreateCompatibleBitmap(target, std::max(width, 1), std::max(height, 1));
  HGDIOBJ previousBitmap = SelectObject(dc, frame);
  const COLORREF barColor = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF bkColor = GetSysColor(COLOR_WINDOW);
  // Clamped so the bar and rest rectangles tile the width exactly, without overlap or spill.
  const int barWidth = std::clamp<int32_t>(state.figures.BarWidth(width), 0, width);
  RECT bar{0, 0, barWidth, height};
  RECT rest{barWidth, 0, width, height};
  HBRUSH barBrush = CreateSolidBrush(barColor);
  HBRUSH bkBrush = CreateSolidBrush(bkColor);
  FillRect(dc, &bar, barBrush);
  FillRect(dc, &rest, bkBrush);
  DeleteObject(barBrush);
  DeleteObject(bkBrush);
  if (!state.figures.empty()) {
    // The same text twice, each clipped to one side of the bar's edge, so it
    // stays readable in the other side's colour wherever the edge cuts it.
    const std::wstring text = Wide(state.figures.PercentText());
    HFONT previousFont = SelectWindowFont(window, dc);
    SetBkMode(dc, TRANSPARENT);
    RECT whole{0, 0, width, height};
    // Example: width 200 and barWidth 80 draw the text's part left of x=80 in the window colour
    // over the highlight, and the part right of it in the highlight colour over the window colour.
    for (const auto& [side, color] : {std::pair{bar, bkColor}, std::pair{rest, barColor}}) {
      HRGN clip = CreateRectRgnIndirect(&side);
      SelectClipRgn(dc, clip);
      SetTextColor(dc, color);
      DrawTextW(dc, text.c_str(), -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectClipRgn(dc, nullptr);
      DeleteObject(clip);
    }
    if (previousFont != nullptr) {
      SelectObject(dc, previousFont);
    }
  }
  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  // The original bitmap goes back into the memory DC first, because GDI will not delete a bitmap
  // still selected into a DC.
  SelectObject(dc, previousBitmap);
  DeleteObject(frame);
  DeleteDC(dc);
}

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!ManageState<BarState>(window, message)) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  BarState& state = *StateOf<BarState>(window);
  if (const auto handled = HandleFont(window, state, message, wParam, lParam)) {
    return *handled;
  }
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // every paint covers the whole control
    case WM_SIZE:
      // A new size changes the pixel width of the same position, so the stale remembered width
      // must not suppress the next repaint.
      state.lastBarWidth = -1;
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      PaintBar(window, state, dc);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Register(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // CS_HREDRAW and CS_VREDRAW invalidate the whole client area on any resize, which the centred
  // text of both classes needs.
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

BarState* Bar(HWND bar) {
  return bar != nullptr ? StateOf<BarState>(bar) : nullptr;
}

}  // namespace

void RegisterControlClasses(HINSTANCE instance) {
  // Runs once per process, so the first instance passed is the one registered with; later calls do
  // nothing.
  static const bool registered = [instance] {
    Register(instance, kMessageLabelClass, LabelProc);
    Register(instance, kPercentProgressBarClass, BarProc);
    return true;
  }();
  (void)registered;
}

void SetMessageLabel(HWND label, const std::wstring& text, COLORREF textColor, COLORREF bkColor) {
  // A null handle, or a window with no label state, is ignored.
  LabelState* state = label != nullptr ? StateOf<LabelState>(label) : nullptr;
  if (state == nullptr) {
    return;
  }
  state->text = text;
  state->textColor = textColor;
  state->bkColor = bkColor;
  // Painted now: the operation that reports is still running on this thread.
  InvalidateRect(label, nullptr, TRUE);
  UpdateWindow(label);
}

void SetProgressRange(HWND bar, int32_t lower, int32_t upper) {
  if (BarState* state = Bar(bar)) {
    state->figures.SetRange(lower, upper);
    // Forces the next SetProgressPos to repaint; InvalidateRect here only queues a paint for the
    // next message dispatch.
    state->lastBarWidth = -1;
    InvalidateRect(bar, nullptr, FALSE);
  }
}

void SetProgressStep(HWND bar, int32_t step) {
  if (BarState* state = Bar(bar)) {
    // Only the step size changes; nothing is redrawn.
    state->figures.SetStep(step);
  }
}

int32_t SetProgressPos(HWND bar, int32_t position) {
  BarState* state = Bar(bar);
  if (state == nullptr) {
    return 0;
  }
  const int32_t previous = state->figures.SetPos(position);
  RECT area;
  GetClientRect(bar, &area);
  // Positions that map to the same pixel width skip the repaint, so many small steps cost no
  // redraws; a change paints through UpdateWindow at once instead of waiting for the message loop.
  const int32_t barWidth = state->figures.BarWidth(area.right - area.left);
  if (barWidth != state->lastBarWidth) {
    state->lastBarWidth = barWidth;
    InvalidateRect(bar, nullptr, FALSE);
    UpdateWindow(bar);
  }
  return previous;
}

int32_t StepProgress(HWND bar) {
  const BarState* state = Bar(bar);
  if (state == nullptr) {
    return 0;
  }
  // A copy is stepped so the move goes through SetProgressPos, which returns the previous position
  // and applies the repaint check.
  PercentBar next = state->figures;
  next.Step();
  return SetProgressPos(bar, next.position());
}

int32_t ProgressPos(HWND bar) {
  const BarState* state = Bar(bar);
  return state != nullptr ? state->figures.position() : 0;
}

void DrawBitmapButton(const DRAWITEMSTRUCT& item, HBITMAP bitmap) {
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  RECT face = item.rcItem;
  DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0u));
  // While pressed, picture and caption move one pixel right and down.
  const int shift = pressed ? 1 : 0;
  constexpr int kImageMargin = 4;
  constexpr int kPicture = 16;
  int textLeft = face.left + kImageMargin;
  if (bitmap != nullptr) {
    const int x = face.left + kImageMargin + shift;
    // A face 24 pixels high puts the 16-pixel picture at top + 4.
    const int y = face.top + (face.bottom - face.top - kPicture) / 2 + shift;
    HDC source = CreateCompatibleDC(item.hDC);
    HGDIOBJ previous = SelectObject(source, bitmap);
    if (disabled) {
      // Embossed, as a disabled control shows its picture.
      DrawStateW(item.hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, x, y, kPicture,
                 kPicture, DST_BITMAP | DSS_DISABLED);
    } else {
      // White pixels are left out so the button face shows through.
      TransparentBlt(item.hDC, x, y, kPicture, kPicture, source, 0, 0, kPicture, kPicture,
                     RGB(255, 255, 255));
    }
    SelectObject(source, previous);
    DeleteDC(source);
    // The caption starts after margin, picture and margin: face.left + 24, against face.left + 4
    // without a picture.
    textLeft = face.left + kPicture + 2 * kImageMargin;
  }
  wchar_t caption[64] = {};
  // Captions longer than 63 characters are cut to fit the buffer.
  GetWindowTextW(item.hwndItem, caption, 64);
  RECT text{textLeft + shift, face.top + shift, face.right - kImageMargin + shift,
            face.bottom + shift};
  SetBkMode(item.hDC, TRANSPARENT);
  if (disabled) {
    // Embossed like the picture: light under, grey above.
    OffsetRect(&text, 1, 1);
    SetTextColor(item.hDC, GetSysColor(COLOR_3DHILIGHT));
    DrawTextW(item.hDC, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    OffsetRect(&text, -1, -1);
    SetTextColor(item.hDC, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  }
  DrawTextW(item.hDC, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (focused) {
    RECT frame = face;
    InflateRect(&frame, -3, -3);
    DrawFocusRect(item.hDC, &frame);
  }
}
