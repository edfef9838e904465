// Precompiled once for every test program that links Qt Widgets (see vell_test_use_pch).
#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtWidgets/QtWidgets>
