// The platform's basic types, sized as on 32-bit Windows where the size is
// part of the contract (DWORD, WORD), and as wide as a pointer where the
// platform makes them so (WPARAM, LPARAM, LRESULT, INT_PTR).
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
#define TRUE 1
#define FALSE 0

typedef unsigned char BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;

typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;

typedef char CHAR;
typedef char TCHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef const char* LPCTSTR;
typedef char* LPTSTR;
typedef void* LPVOID;

// Opaque handles: each is a distinct pointer type, so one cannot be passed
// where another is expected.
#define DECLARE_HANDLE(name) \
  struct name##__;           \
  typedef name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HINSTANCE);
typedef HICON HCURSOR;

#define MAKEWORD(low, high) \
  ((WORD)(((BYTE)((low) & 0xFF)) | ((WORD)((BYTE)((high) & 0xFF))) << 8))
#define MAKELONG(low, high) ((LONG)(((WORD)((low) & 0xFFFF)) | ((DWORD)((WORD)((high) & 0xFFFF))) << 16))
#define LOWORD(l) ((WORD)(((DWORD)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((DWORD)(l)) >> 16) & 0xFFFF))

#ifndef NULL
#define NULL nullptr
#endif
