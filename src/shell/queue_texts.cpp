#include "shell/queue_texts.h"

const char* OrdinalEnding(int count)
{
    if (count >= 10 && count <= 20)
        return "th";
    switch (count % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}
