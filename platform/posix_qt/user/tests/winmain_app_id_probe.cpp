// A program for the stand-in's main that sets its application's identity in
// the constructor, as a program does, and prints the desktop file name the
// toolkit was given.
#include <QGuiApplication>
#include <cstdio>

#include "afxwin.h"
#include "qt_text.h"

class CProbeApp : public CWinApp {
 public:
  CProbeApp() { SetAppID("org.example.Probe"); }
  BOOL InitInstance() override {
    std::printf("desktop file name: [%s]\n", platform::ToCp1250(QGuiApplication::desktopFileName()).c_str());
    return FALSE;
  }
};

CProbeApp theProbeApp;
