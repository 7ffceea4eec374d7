/* The identifiers a resource script takes from the platform: window and
 * control styles, languages, version-block constants and the manifest's
 * resource type, where the toolchain's winresrc.h gives them on Windows
 * (the class library's afxres.h stands over it). Plain C preprocessor,
 * read by the C++ compiler and by rc. */
#pragma once

#include "winuser.h"

/* Languages: LANGUAGE primary, sub gives (sub << 10) | primary. */
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_SLOVAK 0x1b
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_SLOVAK_SLOVAKIA 0x01

/* Version information. */
#define VS_VERSION_INFO 1
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L
#define VOS_UNKNOWN 0x00000000L
#define VOS__WINDOWS32 0x00000004L
#define VOS_NT 0x00040000L
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT2_UNKNOWN 0x00000000L

/* The application manifest. */
#define RT_MANIFEST 24
#define CREATEPROCESS_MANIFEST_RESOURCE_ID 1
