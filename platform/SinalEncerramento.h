#pragma once

class QCoreApplication;

// SIGTERM (a service being stopped, `pkill`) and SIGINT (Ctrl+C in a terminal) end the application the way
// closing its window does: through its event loop, so whatever is under way ends as it ends on a close (a link
// fetch given up, a kitchen order's acknowledgement given its few seconds). Left to their default action the
// process would vanish mid-job without a word. A second signal of the same kind ends the process at once.
void EncerrarComSinais(QCoreApplication &App);

// A stop signal was taken before the application's event loop began (its quit would be lost then): the caller
// ends instead of entering the loop.
bool EncerramentoPedido();
