// Precompiled once for every test program that draws nothing (see vell_test_use_pch).
#include <QtCore/QtCore>
