import type { TabId } from '../types'

export const TAB_IDS: readonly TabId[] = ['dashboard', 'recordings', 'downloads', 'settings', 'logs', 'about']

// An id that is none of the tabs shows the Dashboard.
export function normaliseTab(tab: string): TabId {
  return (TAB_IDS as readonly string[]).includes(tab) ? (tab as TabId) : 'dashboard'
}

// The header shows the tab id with its first letter in upper case, so the
// App Logs view is titled "Logs".
export function tabTitle(tab: string): string {
  return tab.charAt(0).toUpperCase() + tab.slice(1)
}
