/*
 * Out-of-line constructor and destructor of the overlay plug-in base; the parent goes to QObject.
 */
#include "koverlayiconplugin.h"

KOverlayIconPlugin::KOverlayIconPlugin(QObject* parent) : QObject(parent) {}
KOverlayIconPlugin::~KOverlayIconPlugin() = default;
