/*
 * Out-of-line constructor and destructor of the menu plug-in base; the parent goes to QObject.
 */
#include "kabstractfileitemactionplugin.h"

KAbstractFileItemActionPlugin::KAbstractFileItemActionPlugin(QObject* parent) : QObject(parent) {}
KAbstractFileItemActionPlugin::~KAbstractFileItemActionPlugin() = default;
