// The application both mains start: Qt's application object on the calling
// thread, which becomes the UI thread, with the classic look.
#pragma once

#include <memory>

class QApplication;

namespace platform {

// REQUIRES: called once, from main. argc must outlive the application.
std::unique_ptr<QApplication> StartUiApplication(int& argc, char** argv);

}  // namespace platform
