#pragma once

// A tiny application library for engine and host tests: it fills the view
// with one item and remembers what the engine handed it.

#include "vexa_application.h"

class QQuickItem;

extern "C" {
// The host of the last successful start, or null.
const vexa::ApplicationHost *testApplicationHost();
// The item the last start put into the view; null once it is gone.
QQuickItem *testApplicationItem();
// Makes every later start refuse.
void testApplicationSetRefuses(bool refuses);
}
