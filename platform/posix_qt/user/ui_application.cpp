#include "ui_application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStyle>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <string>
#include <vector>

#include "classic_style.h"
#include "dialog_font.h"
#include "runtime_folder.h"
#include "system_dpi.h"
#include "ui_thread.h"

namespace platform {
namespace {

// What the toolkit says while it starts. Kept back until the start has
// worked: when no display can be opened it would print several lines and
// abort, where one line the user can act on and status 1 do better.
struct StartMessages {
  QtMessageHandler previous = nullptr;
  std::vector<std::pair<QtMsgType, std::string>> held;
};
StartMessages* g_start = nullptr;  // main thread, while the application is made

std::string DisplayTried() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string name = platform ? platform : "";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  if (name.rfind("wayland", 0) == 0)
    return wayland && *wayland ? "the Wayland display \"" + std::string(wayland) + "\" (WAYLAND_DISPLAY)"
                               : "a Wayland display, but WAYLAND_DISPLAY is not set";
  if (!name.empty() && name.rfind("xcb", 0) != 0) return "the \"" + name + "\" platform (QT_QPA_PLATFORM)";
  return x11 && *x11 ? "the X display \"" + std::string(x11) + "\" (DISPLAY)"
                     : "an X display, but DISPLAY is not set";
}

// The command the program was started with, as typed ("ostrevan" from PATH,
// "./build/server/ostrevan" from the build tree), quoted for the shell where
// it needs to be, so that the hint can be pasted back.
std::string CommandAsTyped() {
  const std::string typed = program_invocation_name ? program_invocation_name : "";
  if (typed.empty()) return program_invocation_short_name;
  const bool plain = typed.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-=:,@%") ==
                     std::string::npos;
  if (plain) return typed;
  std::string quoted = "'";
  for (const char c : typed) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void HoldStartMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s: cannot open %s; start it on a desktop, or give it a virtual display: xvfb-run -a %s\n",
                 program_invocation_short_name, DisplayTried().c_str(), CommandAsTyped().c_str());
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }
  g_start->held.emplace_back(type, message.toStdString());
}

void LoadToolkitTranslations(QApplication* app) {
  // The stand-in is a Slovak system: the toolkit's own texts (an edit's
  // context menu, say) come from Debian's Slovak catalogue.
  auto* translator = new QTranslator(app);
  if (translator->load(QStringLiteral("qtbase_sk"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

}  // namespace

std::unique_ptr<QApplication> StartUiApplication(int& argc, char** argv) {
  ProvideRuntimeFolder();
  SettleSystemDpi();
  StartMessages start;
  g_start = &start;
  start.previous = qInstallMessageHandler(HoldStartMessages);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(start.previous);
  g_start = nullptr;
  for (const auto& [type, text] : start.held) {
    const QMessageLogContext context;
    if (start.previous) start.previous(type, context, QString::fromStdString(text));
    else std::fprintf(stderr, "%s\n", text.c_str());
  }
  // The programs' manifests ask for no visual styles: the classic controls.
  // Set once the application exists: a style named before it is made is
  // never deleted when another replaces it (LeakSanitizer finds it).
  QApplication::setStyle(new ClassicStyle);
  QApplication::setPalette(QApplication::style()->standardPalette());
  // Windows go away through DestroyWindow, never by the toolkit's own close.
  QApplication::setQuitOnLastWindowClosed(false);
  BecomeUiThread();
  LoadDialogFaces();
  // Menus, context menus and the toolkit's own windows speak in the
  // dialogs' font too.
  QApplication::setFont(ShellDialogFont());
  LoadToolkitTranslations(app.get());
  return app;
}

}  // namespace platform
