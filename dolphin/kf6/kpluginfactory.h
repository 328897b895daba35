// The part of KCoreAddons' plug-in factory that our plug-ins use, for systems without KF6.
#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>

class QWidget;

#define KPluginFactory_iid "org.kde.KPluginFactory"

class KPluginFactory : public QObject {
  Q_OBJECT

 public:
  explicit KPluginFactory();
  ~KPluginFactory() override;

  // Makes T, or the first registered class that derives from T; null when there is none. A parent
  // that is a widget is also handed on as the parent widget.
  template <typename T>
  T* create(QObject* parent = nullptr, const QVariantList& args = {}) {
    QWidget* parentWidget =
        parent && parent->isWidgetType() ? reinterpret_cast<QWidget*>(parent) : nullptr;
    QObject* o = create(T::staticMetaObject.className(), parentWidget, parent, args);
    T* t = qobject_cast<T*>(o);
    if (t == nullptr) delete o;
    return t;
  }

 protected:
  using CreateInstanceFunction = QObject* (*)(QWidget*, QObject*, const QVariantList&);

  template <typename T>
  void registerPlugin() {
    registerPlugin(&T::staticMetaObject, [](QWidget*, QObject* parent, const QVariantList& args) {
      return static_cast<QObject*>(new T(parent, args));
    });
  }

  virtual QObject* create(const char* iface, QWidget* parentWidget, QObject* parent,
                          const QVariantList& args);

 private:
  struct Plugin {
    const QMetaObject* metaObject;
    CreateInstanceFunction createInstance;
  };
  void registerPlugin(const QMetaObject* metaObject, CreateInstanceFunction createInstance);
  QList<Plugin> plugins_;
};

Q_DECLARE_INTERFACE(KPluginFactory, KPluginFactory_iid)

// Declares the plug-in's entry class, name##Factory, with the JSON metadata embedded in the file.
#define K_PLUGIN_FACTORY_WITH_JSON(name, jsonFile, pluginRegistrations) \
  class name : public KPluginFactory {                                  \
    Q_OBJECT                                                            \
    Q_INTERFACES(KPluginFactory)                                        \
    Q_PLUGIN_METADATA(IID KPluginFactory_iid FILE jsonFile)             \
   public:                                                              \
    explicit name() { pluginRegistrations }                             \
    ~name() override = default;                                         \
  };

#define K_PLUGIN_CLASS_WITH_JSON(classname, jsonFile) \
  K_PLUGIN_FACTORY_WITH_JSON(classname##Factory, jsonFile, registerPlugin<classname>();)
