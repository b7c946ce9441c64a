/// <reference types="vite/client" />

// The maker's addresses shown by the About view, set at build time through
// VITE_HARVIO_WEBSITE_URL and VITE_HARVIO_SUPPORT_EMAIL. The defaults are
// placeholders.
export const WEBSITE_URL: string = import.meta.env.VITE_HARVIO_WEBSITE_URL || 'https://www.example.com'
export const SUPPORT_EMAIL: string = import.meta.env.VITE_HARVIO_SUPPORT_EMAIL || 'support@example.com'
