/*
 * Gives the program device contexts whose handle is the address of a small record pairing a
 * painter with its widget. CPaintDC creates the record, enters it in g_live and removes it when
 * destroyed; the drawing functions look a handle up there before they use it.
 */
#include "painting.h"

#include <QPainter>
#include <QWidget>
#include <set>

#include "afxwin.h"
#include "dialog_window.h"
#include "icons.h"
#include "ui_thread.h"

namespace platform {
namespace {

struct DeviceContext {
  QPainter* painter;
  QWidget* widget;
};
std::set<const DeviceContext*> g_live;  // UI thread only

// Compares the address without reading through it, so a null handle or one already removed from
// the set yields null.
DeviceContext* LiveContext(HDC hdc) {
  auto* dc = reinterpret_cast<DeviceContext*>(hdc);
  return g_live.count(dc) ? dc : nullptr;
}

}  // namespace

void EraseBackground(HDC hdc) {
  PLATFORM_REQUIRE_UI_THREAD("EraseBackground");
  DeviceContext* dc = LiveContext(hdc);
  if (!dc || !dc->painter) return;
  dc->painter->fillRect(dc->widget->rect(), dc->widget->palette().window());
}

}  // namespace platform

using namespace platform;

CDC::CDC() : m_hDC(nullptr) {}
CDC::~CDC() = default;
HDC CDC::GetSafeHdc() const { return m_hDC; }
CDC::operator HDC() const { return m_hDC; }

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
  if (!OnUiThread()) return FALSE;
  DeviceContext* dc = LiveContext(m_hDC);
  if (!dc || !dc->painter) return FALSE;
  const QIcon icon = IconOf(hIcon);
  if (icon.isNull()) return FALSE;
  const int size = GetSystemMetrics(SM_CXICON);
  dc->painter->drawPixmap(x, y, icon.pixmap(size, size));
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr), m_ps{} {
  if (!OnUiThread()) return;
  WindowRec* rec = WndRecord(pWnd);
  if (!rec) return;
  // Without a dialog the context is still live and has a paint rectangle, but with a null painter
  // the drawing functions return early.
  QPainter* painter = rec->dialog ? rec->dialog->painter : nullptr;
  auto* dc = new DeviceContext{painter, rec->widget};
  g_live.insert(dc);
  m_hDC = reinterpret_cast<HDC>(dc);
  m_ps.hdc = m_hDC;
  m_ps.rcPaint = RECT{0, 0, rec->widget->width(), rec->widget->height()};
}

CPaintDC::~CPaintDC() {
  auto* dc = reinterpret_cast<DeviceContext*>(m_hDC);
  // The handle stays null when the constructor returned early, and then there is nothing to
  // release.
  if (!dc) return;
  g_live.erase(dc);
  delete dc;
}
