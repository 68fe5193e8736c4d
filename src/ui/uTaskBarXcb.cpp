// On X11 the task bar is a program of its own, and not every one leaves out
// a tool window that is owned by another (tint2 lists it); the window's
// _NET_WM_STATE must say so. Qt writes no such state itself, and when it
// shows a window it adds its own states to those already there.
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "uTaskBar.h"

namespace orv {
namespace {

constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : kNoAtom;
  std::free(reply);  // xcb hands out replies from malloc
  return atom;
}

}  // namespace

void KeepOffTheTaskBar(QWidget& window) {
  // Other platform plugins have no such state: Wayland has no X11 interface,
  // the offscreen one has it without a connection.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskBar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == kNoAtom || skipTaskBar == kNoAtom) return;
  // A window manager reads the state of a window when the window is mapped.
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskBar);
  xcb_flush(connection);
}

}  // namespace orv
