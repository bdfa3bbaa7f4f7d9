#pragma once

#include <QString>

#include <functional>

class QObject;

// The NVIDIA GPU's name as the vendor's tool reports it ("nvidia-smi
// --query-gpu=name --format=csv,noheader", found on PATH): the first line of
// its answer, trimmed. Asynchronous: `done` runs once on the GUI thread with
// the name, or with an empty string when there is no tool, it fails, or it
// has not answered within timeoutMs (then it is stopped). Nothing runs once
// `context` is being destroyed (the tool is then stopped).
void detectGpuName(QObject *context, std::function<void(const QString &name)> done, int timeoutMs = 2000);

// The name in the tool's standard output (first line, trimmed), or empty.
QString gpuNameFromOutput(const QByteArray &output);
