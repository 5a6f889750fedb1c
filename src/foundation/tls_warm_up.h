#pragma once

// prepareTlsInBackground(): loads the TLS backend (its plugin, the libraries
// behind it and their random-number seeding) on a worker thread. The first
// HTTPS request of a process loads it itself, on the thread that makes the
// request: for the network objects the views drive, the GUI thread, where
// it stalls whichever frame it falls in (the first chat opened on a summary
// still to embed, say). Done at launch, that request finds it loaded.
//
//   prepareTlsInBackground();   // once, as the application starts
//
// Threads: any; the work runs on the global thread pool.

namespace kavro {

void prepareTlsInBackground();

} // namespace kavro
