/*
 * Keeps registered plug-in classes in registration order and builds one on request: create walks
 * each registration's class chain through superClass and calls the maker of the first whose class
 * or any ancestor bears exactly the requested name, or gives null.
 */
#include "kpluginfactory.h"

#include <cstring>

KPluginFactory::KPluginFactory() = default;
KPluginFactory::~KPluginFactory() = default;

void KPluginFactory::registerPlugin(const QMetaObject* metaObject,
                                    CreateInstanceFunction createInstance) {
  plugins_.append({metaObject, createInstance});
}

QObject* KPluginFactory::create(const char* iface, QWidget* parentWidget, QObject* parent,
                                const QVariantList& args) {
  for (const Plugin& plugin : plugins_) {
    for (const QMetaObject* m = plugin.metaObject; m != nullptr; m = m->superClass()) {
      // Names are compared as text, so when two registrations match, the earlier one wins.
      if (std::strcmp(m->className(), iface) == 0)
        return plugin.createInstance(parentWidget, parent, args);
    }
  }
  return nullptr;
}
