#include "NvCvManipulator.h"

NvCvManipulator::NvCvManipulator(QObject* parent) : QObject(parent) {}

NvCvManipulator::~NvCvManipulator() = default;

void NvCvManipulator::constructDataObject(const QDomElement&, QProgressDialog*) {}
