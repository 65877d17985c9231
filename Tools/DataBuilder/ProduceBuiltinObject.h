#pragma once
// How the builder's parts ask for a new object of a class: the builder makes it, keeps it and deletes it
// when the build is done, so the parts never own what they write.
#include <functional>

class Object;

typedef std::function<Object*(int classID)> ProduceBuiltinObject;
