#include "HammersteinModel.h"
#include <gtest/gtest.h>
