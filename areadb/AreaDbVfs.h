#pragma once

// The file layer the area database opens its files through. On Linux it is
// SQLite's own with one change: the write-ahead log's index (<db>-shm),
// which SQLite maps into memory, gets its disk blocks before it is mapped.
// SQLite only writes one byte per memory page into a new part of that
// file; on a file system with blocks smaller than a page (1 KiB) the rest
// of the page stays a hole, and when the disk is full a write into the
// mapping kills the process with SIGBUS. Allocated first, a full disk is an
// I/O error that the program reports. Elsewhere it is SQLite's default.

// The name of the layer to pass to sqlite3_open_v2, registered on the first
// call; null for SQLite's default.
const char* AreaDbVfsName();
