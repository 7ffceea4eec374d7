// The multi-line edit control through the platform's calls (CEdit, CWnd,
// SendMessage), checked after every call against a model of its text in
// the platform's units: a line break is the two characters "\r\n", and a
// lone "\r" or "\n" that is put in becomes one; positions are clamped to the
// text, -1 as an end means the end, -1 as a start drops the selection and
// keeps the caret, and a position between "\r" and "\n" is the end of the
// line. Text is 8-bit CP1250: every byte but 0 comes back as it went in.
// The user's keys (arrows, Home, End, Backspace, Delete, typing) move over a
// line break as one character; past the scrollback's bound of lines the
// oldest leave, whole, down to the bound.
//
// The application runs offscreen on this thread, which is the UI thread.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "afxwin.h"
#include "edit_fuzz_ids.h"
#include "multiline_edit.h"
#include "window_registry.h"
#include "ui_application.h"

namespace {

CDialog* g_dialog = nullptr;
CEdit* g_edit = nullptr;
QWidget* g_log = nullptr;  // the widget behind it, for the user's keys

[[noreturn]] void Fail(const char* what, const std::string& model, const std::string& edit) {
  std::fprintf(stderr, "edit model: %s\n  model: [%s]\n  edit:  [%s]\n", what, model.c_str(),
               edit.c_str());
  std::abort();
}

class Model {
 public:
  // What the control holds after a program put text in: its bytes as they
  // came. "\r\n" and a lone "\n" end a line, a lone "\r" is a character.
  static std::string Normalize(const std::string& in) { return in; }

  void SetText(const std::string& text) {
    text_ = Normalize(text);
    anchor_ = caret_ = 0;
  }

  void SetSel(int start, int end) {
    const int length = Length();
    if (start == -1) {
      anchor_ = caret_;
      return;
    }
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, length);
    anchor_ = Snap(start);
    caret_ = Snap(end);
  }

  void ReplaceSel(const std::string& text) {
    const std::string added = Normalize(text);
    const int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    text_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), added);
    anchor_ = caret_ = Snap(from + static_cast<int>(added.size()));
  }

  // The keys the user presses, as the platform's edit takes them.
  void Key(int key, bool shift) {
    const int from = SelStart(), to = SelEnd();
    switch (key) {
      case Qt::Key_Left:
        if (!shift && from != to) caret_ = from;
        else if (caret_ > 0) caret_ -= BreakBefore(caret_);
        break;
      case Qt::Key_Right:
        if (!shift && from != to) caret_ = to;
        else if (caret_ < Length()) caret_ += BreakAt(caret_);
        break;
      case Qt::Key_Home:
        caret_ = LineStart(caret_);
        break;
      case Qt::Key_End:
        caret_ = LineEnd(caret_);
        break;
      case Qt::Key_Backspace:
      case Qt::Key_Delete:
        if (from == to) {
          if (key == Qt::Key_Backspace && caret_ > 0) anchor_ = caret_ - BreakBefore(caret_);
          if (key == Qt::Key_Delete && caret_ < Length()) anchor_ = caret_ + BreakAt(caret_);
        }
        ReplaceSel("");
        return;
      default:
        ReplaceSel(std::string(1, static_cast<char>(key - Qt::Key_A + 'a')));
        return;
    }
    if (!shift) anchor_ = caret_;
  }

  // The oldest lines leave once there are more than lines + batch of them.
  void Trim(int lines, int batch) {
    int count = Lines();
    if (count <= lines + batch) return;
    std::size_t cut = 0;
    for (int drop = count - lines; drop > 0; --drop) cut = text_.find('\n', cut) + 1;
    text_.erase(0, cut);
    anchor_ = std::max(0, anchor_ - static_cast<int>(cut));
    caret_ = std::max(0, caret_ - static_cast<int>(cut));
  }

  int Length() const { return static_cast<int>(text_.size()); }
  int Lines() const {
    int lines = 1;
    for (char c : text_) lines += c == '\n';
    return lines;
  }
  int SelStart() const { return std::min(anchor_, caret_); }
  int SelEnd() const { return std::max(anchor_, caret_); }
  const std::string& Text() const { return text_; }

 private:
  int LineStart(int at) const {
    const std::size_t found = at == 0 ? std::string::npos : text_.rfind('\n', static_cast<std::size_t>(at - 1));
    return found == std::string::npos ? 0 : static_cast<int>(found) + 1;
  }
  int LineEnd(int at) const {
    const std::size_t found = text_.find('\n', static_cast<std::size_t>(at));
    if (found == std::string::npos) return Length();
    return found > static_cast<std::size_t>(at) && text_[found - 1] == '\r' ? static_cast<int>(found) - 1 : static_cast<int>(found);
  }
  // The characters one step goes over: a "\r\n" is one step of two.
  int BreakAt(int at) const { return text_.compare(static_cast<std::size_t>(at), 2, "\r\n") == 0 ? 2 : 1; }
  int BreakBefore(int at) const { return at >= 2 && text_.compare(static_cast<std::size_t>(at) - 2, 2, "\r\n") == 0 ? 2 : 1; }

  // Between "\r" and "\n" is the end of the line.
  int Snap(int units) const {
    if (units > 0 && units < Length() && text_[units - 1] == '\r' && text_[units] == '\n') return units - 1;
    return units;
  }

  std::string text_;
  int anchor_ = 0;
  int caret_ = 0;
};

std::string EditText() {
  const int length = g_edit->GetWindowTextLength();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = g_edit->GetWindowText(text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

void Compare(const Model& model, const char* after) {
  const std::string text = EditText();
  if (text != model.Text()) Fail(after, model.Text(), text);
  if (g_edit->GetWindowTextLength() != model.Length()) Fail("GetWindowTextLength", model.Text(), text);
  if (g_edit->GetLineCount() != model.Lines()) Fail("GetLineCount", model.Text(), text);
  int start = -2, end = -2;
  g_edit->GetSel(start, end);
  if (start != model.SelStart() || end != model.SelEnd()) {
    std::fprintf(stderr, "GetSel gives %d..%d, the model %d..%d\n", start, end, model.SelStart(), model.SelEnd());
    Fail("GetSel", model.Text(), text);
  }
}

// A text of bytes 1..255, CP1250, with line breaks of every kind likely.
std::string SomeText(FuzzedDataProvider& in) {
  std::string text = in.ConsumeRandomLengthString(64);
  for (char& c : text) {
    if (c == '\0') c = '\n';
  }
  return text;
}

// A position near the text: before it, inside it, at its end or past it.
int SomePosition(FuzzedDataProvider& in, const Model& model) {
  return in.ConsumeIntegralInRange<int>(-2, model.Length() + 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed, as the platform's own main never tears the toolkit
  // down: the process ends with the application still up.
  static QApplication* app = platform::StartUiApplication(*argc, *argv).release();
  (void)app;
  g_dialog = new CDialog(IDD_EDIT_FUZZ);
  if (!g_dialog->Create(IDD_EDIT_FUZZ)) std::abort();
  g_edit = static_cast<CEdit*>(g_dialog->GetDlgItem(IDC_EDIT_FUZZ_LOG));
  if (!g_edit) std::abort();
  g_log = platform::FindWindowRec(g_edit->GetSafeHwnd())->widget;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Model model;
  g_edit->SetWindowText("");
  model.SetText("");
  g_edit->SetSel(0, 0);
  Compare(model, "SetWindowText(\"\")");
  bool trimmed = false;
  for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: {
        std::string text = SomeText(in);
        g_edit->SetWindowText(text.c_str());
        model.SetText(text);
        Compare(model, "SetWindowText");
        break;
      }
      case 1: {
        int start = SomePosition(in, model), end = SomePosition(in, model);
        g_edit->SetSel(start, end, in.ConsumeBool());
        model.SetSel(start, end);
        Compare(model, "SetSel");
        break;
      }
      case 2: {
        std::string text = SomeText(in);
        g_edit->ReplaceSel(text.c_str());
        model.ReplaceSel(text);
        Compare(model, "ReplaceSel");
        break;
      }
      case 3: {
        // A log line: to the end, whatever the selection was.
        std::string text = SomeText(in);
        const int length = g_edit->GetWindowTextLength();
        g_edit->SetSel(length, length);
        g_edit->ReplaceSel(text.c_str());
        model.SetSel(model.Length(), model.Length());
        model.ReplaceSel(text);
        Compare(model, "append");
        break;
      }
      case 4: {
        // A bounded copy: at most n - 1 bytes and a zero, nothing past n.
        const int n = in.ConsumeIntegralInRange<int>(0, model.Length() + 3);
        std::string buffer(static_cast<std::size_t>(n) + 8, '#');
        const int copied = g_edit->GetWindowText(buffer.data(), n);
        const int expected = n <= 0 ? 0 : std::min(n - 1, model.Length());
        if (copied != expected) Fail("GetWindowText's count", model.Text(), buffer);
        if (n > 0 && (buffer.compare(0, static_cast<std::size_t>(copied), model.Text(), 0,
                                     static_cast<std::size_t>(copied)) != 0 ||
                      buffer[static_cast<std::size_t>(copied)] != '\0'))
          Fail("GetWindowText's bytes", model.Text(), buffer);
        for (std::size_t i = static_cast<std::size_t>(std::max(n, 0)); i < buffer.size(); ++i)
          if (buffer[i] != '#') Fail("GetWindowText writes past its buffer", model.Text(), buffer);
        break;
      }
      case 5: {
        // The same calls as messages.
        const HWND hwnd = g_edit->GetSafeHwnd();
        const LRESULT length = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
        if (length != model.Length()) Fail("WM_GETTEXTLENGTH", model.Text(), EditText());
        std::string text = SomeText(in);
        SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        model.SetText(text);
        Compare(model, "WM_SETTEXT");
        break;
      }
      case 6: {
        // A key of the user's, with the log focused.
        static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
                                   Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_A, Qt::Key_Z};
        const int key = keys[in.ConsumeIntegralInRange<int>(0, 7)];
        const bool shift = in.ConsumeBool() && key != Qt::Key_A && key != Qt::Key_Z;
        const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key - Qt::Key_A + 'a')) : QString();
        QKeyEvent press(QEvent::KeyPress, key, shift ? Qt::ShiftModifier : Qt::NoModifier, text);
        QCoreApplication::sendEvent(g_log, &press);
        model.Key(key, shift);
        Compare(model, "a key");
        break;
      }
      case 7: {
        // Now and then, once an input, empty lines past the bound: the
        // oldest leave. A million lines cost seconds here, so rarely.
        if (trimmed || in.ConsumeIntegralInRange<int>(0, 63) != 0) break;
        trimmed = true;
        using platform::MultiLineEdit;
        const int breaks = classlib::kLogScrollbackLines + classlib::kLogTrimLines + 1 - model.Lines() +
                           in.ConsumeIntegralInRange<int>(0, 3);
        std::string lines;
        for (int i = 0; i < breaks; ++i) lines += "\r\n";
        g_edit->ReplaceSel(lines.c_str());
        model.ReplaceSel(lines);
        model.Trim(classlib::kLogScrollbackLines, classlib::kLogTrimLines);
        Compare(model, "trimming");
        // A million lines make every later comparison slow: start small again.
        g_edit->SetWindowText("");
        model.SetText("");
        break;
      }
      case 8:
        // Now and then a pause long enough for a frame.
        if (in.ConsumeIntegralInRange<int>(0, 7) != 0) break;
        QThread::msleep(35);
        QCoreApplication::processEvents();
        Compare(model, "a pause");
        break;
      default:
        QCoreApplication::processEvents();  // the coalesced scroll and repaint
        Compare(model, "processEvents");
        break;
    }
  }
  return 0;
}
