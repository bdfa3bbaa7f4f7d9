/*
 * Gives a page's top-level window as the dialog parent; a null page gives null.
 */
#include "kit/DialogParent.h"

#include <QWidget>

QWidget *dialogParent(QWidget *page)
{
    return page ? page->window() : nullptr;
}
