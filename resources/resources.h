#pragma once

// Registers the program's embedded resources once; safe to call any number of times.
void VelnoriInitResources();
