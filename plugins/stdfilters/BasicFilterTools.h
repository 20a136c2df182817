/*
 * Declares Qt tool classes that all override the same four methods: two factories, for the filter
 * and its panel, and two translations in opposite directions. readPanel writes the panel's
 * settings into the caller's vector, and showValues puts such a vector back on the panel. The
 * filters look their parameters up by number, so both translations have to keep to the numbering
 * the filter uses.
 */
#ifndef BASICFILTERTOOLS_H
#define BASICFILTERTOOLS_H

// The seven filter tools of the plug-in. Each adds to the shared pattern its filter, its panel and
// the mapping between the panel's controls and the parameters.

#include "TzFilterToolBase.h"

class TzFilterManipSep : public TzFilterToolBase
{
    Q_OBJECT

public:
    explicit TzFilterManipSep(QObject* parent = nullptr);
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;

protected:
    // TzImageFilterSep takes parameter 1 as the channel and 2 as the invert flag. A channel
    // outside 1 to 6 leaves a colour image unchanged, even with invert set.
    void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) override;
    void showValues(QWidget* panel, const NvParamKeyframeVector& values) override;
};

class TzFilterManipBlur : public TzFilterToolBase
{
    Q_OBJECT

public:
    explicit TzFilterManipBlur(QObject* parent = nullptr);
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;

protected:
    // TzImageFilterBlur clamps parameter 2 to 1..13, so 20 blurs with 13, and 1 skips the blur.
    void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) override;
    void showValues(QWidget* panel, const NvParamKeyframeVector& values) override;
};

class TzFilterManipAdaptTresh : public TzFilterToolBase
{
    Q_OBJECT

public:
    explicit TzFilterManipAdaptTresh(QObject* parent = nullptr);
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;

protected:
    // TzImageFilterAdaptTresh keeps the low 8 bits of both parameters: size 4 becomes 5, size 256
    // wraps to 0 and ends as 3, and a minimum of -1 acts as 255.
    void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) override;
    void showValues(QWidget* panel, const NvParamKeyframeVector& values) override;
};

class TzFilterManipOpen : public TzFilterToolBase
{
    Q_OBJECT

public:
    explicit TzFilterManipOpen(QObject* parent = nullptr);
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;

protected:
    // The sign picks the operation in TzImageFilterOpen: 5 opens and -5 closes, both with radius
    // 5, while 0 changes nothing.
    void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) override;
    void showValues(QWidget* panel, const NvParamKeyframeVector& values) override;
};

class TzFilterManipDilate : public TzFilterToolBase
{
    Q_OBJECT

public:
    explicit TzFilterManipDilate(QObject* parent = nullptr);
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;

protected:
    // The sign runs against intuition in TzImageFilterDilate: -3 dilates and 3 erodes.
    void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) override;
    void showValues(QWidget* panel, const NvParamKeyframeVector& values) override;
};

class TzFilterManipDegauss : public TzFilterToolBase
{
    Q_OBJECT

public:
    explicit TzFilterManipDegauss(QObject* parent = nullptr);
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;

protected:
    void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) override;
    void showValues(QWidget* panel, const NvParamKeyframeVector& values) override;
};

class TzFilterManipDistance : public TzFilterToolBase
{
    Q_OBJECT

public:
    explicit TzFilterManipDistance(QObject* parent = nullptr);
    NvImageFilter* createFilterInstance(int index) override;
    QWidget* createFilterGuiInstance(TzGuiImageFilter* host) override;

protected:
    void readPanel(QWidget* panel, const NvKernelObjectDataDescr* descr, NvParamKeyframeVector& values) override;
    // The vector is const here, so showing a state cannot alter the parameters through it.
    void showValues(QWidget* panel, const NvParamKeyframeVector& values) override;
};

#endif
