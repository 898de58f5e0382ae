/*
 * Makes the mutex recursive through an attribute object that is needed only while the mutex is
 * being initialised.
 */
#include "CSyncObject.h"

namespace zek {

CSyncObject::CSyncObject() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

CSyncObject::~CSyncObject() {
    pthread_mutex_destroy(&mutex_);
}

} // namespace zek
