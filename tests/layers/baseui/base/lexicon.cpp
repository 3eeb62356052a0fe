#include "base/lexicon.h"
#include "ui/captionset.h"
