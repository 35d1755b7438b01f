#pragma once

// Registers the compiled-in resources (":/icons/app.png", ":/kstool.qss", ...). The resource
// data lives in a static library, so it must be pulled in explicitly before anything reads it.
void registerKestrumResources();
