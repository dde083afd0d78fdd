// How a failure is told where it happened.
import { ApiError } from './api.js';
import { element } from './dom.js';
import { t } from './i18n.js';

export function describeError(error) {
  if (error instanceof ApiError) {
    if (error.status === 0) return t('serverDown');
    if (error.status === 404) return t('notFound');
    return `${t('errorPrefix')} ${error.status}: ${error.message}`;
  }
  return `${t('errorPrefix')}: ${error.message || error}`;
}

export function showError(container, error) {
  container.append(element('p', { class: 'error', role: 'alert' }, describeError(error)));
}

export function isSmall(hill) {
  return hill.small === true || hill.field_size === 20 || hill.field === 'small';
}

