// Room in the process's descriptor table, kept so that running out of
// descriptors never leaves a listener stuck on a connection it cannot take.
//
// The layer holds one spare descriptor while it has sockets open. When accept
// finds the table full, the spare is let go: the pending connection is
// accepted and closed at once, so the listener stops being ready instead of
// waking its server on every pass. (libuv does the same for EMFILE.) The
// spare is taken again by the next call that opens a descriptor, so until
// then the process has one free: a toolkit that finds none when it opens a
// window (the box that tells of the failure) loses its display. With no socket open the spare is
// not held (nor are the threads' wait sets, see watch_set.h), so a process
// that has closed all its sockets has all its descriptors back.
#pragma once

namespace descriptor_reserve {

// Once per process: raises the soft descriptor limit to the hard one, so the
// process starts with all the room it may have.
void Start();
// The socket table opened or closed a handle's descriptor: the first one
// takes the spare, the last one's close lets it go.
void SocketOpened();
void SocketClosed();
// Takes the spare again when an earlier shortage left it unheld.
void Refill();
// For a listener whose accept found no descriptor: lets the spare go,
// accepts the pending connection (if there is one) and closes it. errno is
// kept.
void DropPendingConnection(int listener);
// Whether the spare is held now (for tests).
bool Held();

}  // namespace descriptor_reserve
