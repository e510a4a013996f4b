// The AI's functions for the layers below it.
#pragma once

// Installs the AI's functions into the space world's hooks (the agents of
// space objects).
void aiInstallHooks();
