#pragma once

// What the browse dialog hands back to whoever opened it: filled only when it is closed with OK.
struct NodelistChoice {
    char name[33];
    char address[33];
};
