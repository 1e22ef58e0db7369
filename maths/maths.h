// The whole maths library: vectors, polar triples and 4 x 4 transforms.
#pragma once

#include <maths/mat.h>
#include <maths/vec.h>
