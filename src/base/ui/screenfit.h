#pragma once

class QWidget;

// A top-level window kept inside the available area of its screen (without the panels and
// docks): larger than that room, it shrinks to it, and it moves so that none of it, its title
// bar included, lies outside. Call before showing; a window already shown is measured with
// its frame.
void fitIntoScreen(QWidget *window);
