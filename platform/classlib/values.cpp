// CString, CRect and CDataExchange: plain values, no window involved, the
// same in both realisations. (CString::LoadString reads the program's
// resources, which each realisation keeps its own way.)

#include "afxwin.h"

CString::CString() = default;
// A null psz becomes the empty string, so m_text is never built from a null pointer.
CString::CString(LPCTSTR psz) : m_text(psz ? psz : "") {}
CString::CString(const CString& other) = default;
CString& CString::operator=(const CString& other) = default;
CString& CString::operator=(LPCTSTR psz) {
  m_text = psz ? psz : "";
  return *this;
}
CString& CString::operator+=(LPCTSTR psz) {
  // Appending null leaves the text as it was.
  if (psz) m_text += psz;
  return *this;
}
CString& CString::operator+=(const CString& other) {
  m_text += other.m_text;
  return *this;
}
CString operator+(const CString& a, const CString& b) {
  CString sum(a);
  sum += b;
  return sum;
}
// Null compares equal to an empty string, matching what construction and assignment make of it.
bool operator==(const CString& a, LPCTSTR b) { return a.m_text == (b ? b : ""); }
bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }

BOOL CString::IsEmpty() const { return m_text.empty(); }
int CString::GetLength() const { return static_cast<int>(m_text.size()); }
void CString::Empty() { m_text.clear(); }
// The pointer leads into m_text, so changing or destroying this string may leave it dangling.
CString::operator LPCTSTR() const { return m_text.c_str(); }
LPCTSTR CString::GetString() const { return m_text.c_str(); }

CRect::CRect() : RECT{0, 0, 0, 0} {}
CRect::CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
// Nothing is normalised: left 10 and right 4 give a width of -6.
int CRect::Width() const { return right - left; }
int CRect::Height() const { return bottom - top; }
// Both conversions hand out this object itself, so writes through the LPRECT change the rectangle.
CRect::operator LPRECT() { return this; }
CRect::operator LPCRECT() const { return this; }

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
